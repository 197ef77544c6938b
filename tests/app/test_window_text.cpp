// Working with a window's text with the program's subsystems joined as at
// start: function keys pressed in the real editbox run their aliases, and
// the buffer commands and finding act on the windows the user sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMessageBox>
#include <QInputDialog>
#include <QFocusEvent>
#include <QImage>
#include <QPainter>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_widgets.h"
#include "app/child_window.h"
#include "app/dispatch.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "app/system_menu.h"
#include "app/window_options.h"
#include "model/connection.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "bars/picture_files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "model/colors.h"
#include "display/colours_dialog.h"
#include "display/editbox.h"
#include "display/draw.h"
#include "core/text_buffer.h"
#include "display/find_text.h"
#include "display/wrap.h"
#include "core/encodings.h"
#include "display/flashing.h"
#include "display/highlight.h"
#include "model/line_buffer.h"
#include "display/line_marker.h"
#include "options/marker_dialog.h"
#include "display/window_buffer.h"
#include "display/window_lines.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/send_queue.h"
#include "irc/numerics/isupport.h"
#include "display/nick_colours.h"
#include "display/mouse_clicks.h"
#include "model/nick_list.h"
#include "display/tab_complete.h"
#include "platform/platform_utils.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/file_size_limit.h"
#include "support/hook_guard.h"
#include "support/modal_wait.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"
#include "support/display_probes.h"

namespace {

std::vector<std::string> texts_of(const WindowRecord* rec)
{
    std::vector<std::string> out;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        out.push_back(n->text);
    if (out.empty())
        out.emplace_back();
    return out;
}

std::vector<std::string> recorded;  // what the scripts' "rec" command was given
int beeps = 0;

int cmd_rec(CommandCall& call)
{
    recorded.emplace_back(call.rest());
    return 1;
}

class WindowTextTest : public ::testing::Test {
protected:
    HookGuard hooks;
    // The colour tests change the palette and the colour items: both are put
    // back when the test ends.
    struct SavedColours {
        Palette palette = color_palette_current;
        std::array<ColorItem, kColorItemCount> items;
        SavedColours() { std::copy(std::begin(color_items), std::end(color_items), items.begin()); }
        ~SavedColours()
        {
            color_palette_current = palette;
            std::copy(items.begin(), items.end(), std::begin(color_items));
        }
    } colours;

    void SetUp() override
    {
        ASSERT_TRUE(settings.made());
        window_test_reset();
        app_install_subsystems();
        script_register_command("rec", cmd_rec);
        beep_play_hook = [](int) { ++beeps; };
        recorded.clear();
        beeps = 0;
        script_error_clear();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->live_identity[2] = "kestme";
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        window_test_pump();
    }

    void TearDown() override
    {
        alias_clear_all();
        if (conn_is_live(conn))
            conn->socket = -1;
        window_test_reset();
    }

    WindowRecord* open(const std::string& name, int type, int subtype = 0)
    {
        WindowRecord* rec = window_test_open(name, type, subtype, conn);
        window_test_pump();
        return rec;
    }

    void press(WindowRecord* rec, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        rec->editbox.get()->setFocus();
        QTest::keyClick(rec->editbox.get(), key, mods);
        window_test_pump();
    }

    TempSettingsDir settings{"kest_wtext_"};
    TestWire wire;
    Connection* conn = nullptr;
};

// ---- Function keys ----

TEST_F(WindowTextTest, FunctionKeysRunTheAliasOfTheirExactForm)
{
    alias_add("F5 rec plain $1-");
    alias_add("sF5 rec shift $1-");
    alias_add("cF2 rec ctrl");
    alias_add("aF12 rec alt");
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* ran;   // null: nothing runs and the error beep sounds
    } const cases[] = {
        {"F5", Qt::Key_F5, Qt::NoModifier, "plain"},
        {"Shift+F5 takes the Shift form", Qt::Key_F5, Qt::ShiftModifier, "shift"},
        {"Shift+Ctrl+F5 takes the Shift form too", Qt::Key_F5,
         Qt::ShiftModifier | Qt::ControlModifier, "shift"},
        {"Ctrl+F5 has no alias: the plain one does not stand in", Qt::Key_F5,
         Qt::ControlModifier, nullptr},
        {"Ctrl+F2", Qt::Key_F2, Qt::ControlModifier, "ctrl"},
        {"F2 alone has no alias", Qt::Key_F2, Qt::NoModifier, nullptr},
        {"Alt+F12", Qt::Key_F12, Qt::AltModifier, "alt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        beeps = 0;
        press(status, c.key, c.mods);
        if (c.ran) {
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0], c.ran);
            EXPECT_EQ(beeps, 0);
        } else {
            EXPECT_TRUE(recorded.empty());
            EXPECT_EQ(beeps, 1);
        }
    }
    // Pressed again, it runs again.
    recorded.clear();
    press(status, Qt::Key_F5);
    press(status, Qt::Key_F5);
    EXPECT_EQ(recorded, (std::vector<std::string>{"plain", "plain"}));
}

TEST_F(WindowTextTest, FunctionKeyParametersFollowTheWindow)
{
    alias_add("F2 rec got $1-");
    WindowRecord* chan = open("#keys", kWinChannel);
    ASSERT_TRUE(chan);
    for (const char* nick : {"alice", "bob", "carol", "dave"})
        nicklist_update(nick, chan, kNickAddOrChange, 1);
    const int op_bit = nicklist_prefix_bit(conn, '@');
    ASSERT_NE(op_bit, 0);
    nicklist_update("bob", chan, kNickAddOrChange, op_bit | 1);
    window_test_pump();
    ListBox* list = chan->listbox.get();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 4);
    // Selected: three nicks, one of them with a prefix shown.
    for (int i = 0; i < list->count(); ++i) {
        const std::string t = list->rowTextBytes(i);
        list->setRowSelected(i, t.find("dave") == std::string::npos);
    }
    press(chan, Qt::Key_F2);
    ASSERT_EQ(recorded.size(), 1u);
    std::string got = recorded[0];
    for (const char* nick : {"alice", "bob", "carol"})
        EXPECT_NE(got.find(nick), std::string::npos) << got;
    EXPECT_EQ(got.find("dave"), std::string::npos) << got;
    EXPECT_EQ(got.find('@'), std::string::npos) << got;

    // The names go in list order while they fit beside the command: the
    // first that does not fit ends them (16 names of 250 bytes fit, the
    // 17th does not), and a short one after it is left out too.
    WindowRecord* many = open("#many", kWinChannel);
    ASSERT_TRUE(many);
    std::vector<std::string> longs;
    for (char c = 'a'; c < 'a' + 20; ++c)
        longs.push_back(std::string(249, 'n') + c);
    for (const std::string& nick : longs)
        nicklist_update(nick, many, kNickAddOrChange, 1);
    nicklist_update("zz", many, kNickAddOrChange, 1);
    window_test_pump();
    ListBox* many_list = many->listbox.get();
    ASSERT_TRUE(many_list);
    ASSERT_EQ(many_list->count(), 21);
    for (int i = 0; i < many_list->count(); ++i)
        many_list->setRowSelected(i, true);
    recorded.clear();
    press(many, Qt::Key_F2);
    ASSERT_EQ(recorded.size(), 1u);
    std::string want = "got";
    for (std::size_t i = 0; i < 16; ++i)
        want += " " + longs[i];
    EXPECT_EQ(recorded[0], want);

    recorded.clear();
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    ASSERT_TRUE(query);
    press(query, Qt::Key_F2);
    EXPECT_EQ(recorded, (std::vector<std::string>{"got bob"}));

    // The message window: the newest nick the user talked with.
    recorded.clear();
    WindowRecord* messages = open("Message Window", kWinQuery, kQueryMessages);
    ASSERT_TRUE(messages);
    tab_nicks_add("carol", 1, conn);
    tab_nicks_add("erin", 1, conn);
    press(messages, Qt::Key_F2);
    EXPECT_EQ(recorded, (std::vector<std::string>{"got erin"}));
}

// A function key works wherever the focus is in the channel: in the input
// box, in the nick list where the nicks were just picked, and in the text;
// the focus stays where it was.
TEST_F(WindowTextTest, FunctionKeysWorkFromEveryControlOfTheChannel)
{
    alias_add("F3 rec got $1-");
    WindowRecord* chan = open("#focus", kWinChannel);
    ASSERT_TRUE(chan);
    for (const char* nick : {"alice", "bob", "carol"})
        nicklist_update(nick, chan, kNickAddOrChange, 1);
    window_test_pump();
    ListBox* list = chan->listbox.get();
    ASSERT_TRUE(list && chan->editbox.get() && chan->text_area.get());
    win_activate(chan->hwnd.get(), 0);
    window_test_pump();
    const struct {
        const char* what;
        QWidget* control;
        Qt::Key key;
        const char* ran;  // null: no alias, the error beep
        QWidget* focus;   // where the focus is after the key
    } cases[] = {
        {"the input box", chan->editbox.get(), Qt::Key_F3, "got alice carol", chan->editbox.get()},
        {"the nick list", list, Qt::Key_F3, "got alice carol", list},
        {"the nick list again", list, Qt::Key_F3, "got alice carol", list},
        // The text holds no focus of its own: the input box takes it back.
        {"the text", chan->text_area.get(), Qt::Key_F3, "got alice carol", chan->editbox.get()},
        {"the nick list, a key without an alias", list, Qt::Key_F4, nullptr, list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            list->setRowSelected(i, list->rowTextBytes(i) != "bob");
        recorded.clear();
        beeps = 0;
        c.control->setFocus();
        window_test_pump();
        ASSERT_EQ(QApplication::focusWidget(), c.control);
        QTest::keyClick(c.control, c.key);
        window_test_pump();
        if (c.ran) {
            EXPECT_EQ(recorded, std::vector<std::string>{c.ran});
            EXPECT_EQ(beeps, 0);
        } else {
            EXPECT_TRUE(recorded.empty());
            EXPECT_EQ(beeps, 1);
        }
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
    }
}

// ---- Lines from the server ----

class ServerTextTest : public WindowTextTest {
protected:
    void SetUp() override
    {
        WindowTextTest::SetUp();
        conn->registered = 1;
        conn->live_identity[2] = "me";
        conn->server_name = "irc.test";
        irc_state(conn)->registration = 1;
        feed(":me!u@h JOIN :#kest");
        feed(":me!u@h JOIN :#other");
        channel = win_find_channel("#kest", conn);
        other = win_find_channel("#other", conn);
        ASSERT_TRUE(channel && other);
        QWidget* top = channel->hwnd.get()->window();
        top->resize(700, 500);
        top->show();
        frame_update_title();  // the frame's own title, as the program's frame has it
        window_test_pump();
    }
    void TearDown() override
    {
        flash_free_all();
        WindowTextTest::TearDown();
    }
    void feed(const std::string& line)
    {
        irc_dispatch_line(line, conn);
        window_test_pump();
    }
    // The newest display line holding the text, or null.
    const StringNode* newest_with(WindowRecord* rec, const std::string& text)
    {
        const StringNode* found = nullptr;
        for (const StringNode* n = rec->lines; n; n = n->next)
            if (n->text.find(text) != std::string::npos)
                found = n;
        return found;
    }
    void type_in(WindowRecord* rec, const std::string& text)
    {
        QWidget* box = rec->editbox.get();
        ASSERT_TRUE(box);
        box->setFocus();
        edit_replace(box, 0, kEditEnd, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }
    // The user looks at the channel (it in front, the program active) or
    // away from it (another window in front).
    void look_at_channel(bool in_view)
    {
        opt_set(OPT_HIGHLIGHT_UNSEEN, 1);
        win_activate((in_view ? channel : other)->hwnd.get(), kActivateForeground);
        window_test_pump();
        ASSERT_EQ(win_needs_highlight(channel->hwnd.get()), in_view ? 0 : 1);
    }
    WindowRecord* channel = nullptr;
    WindowRecord* other = nullptr;
};

// A names reply longer than the nick list shows: however its names come,
// the list shows its first rows when the reply has filled it, the channel's
// ops above the rest; a second reply does the same.
TEST_F(ServerTextTest, ALongNamesReplyLeavesTheNickListAtItsTop)
{
    ListBox* list = channel->listbox.get();
    ASSERT_TRUE(list);
    // Names from the end of the alphabet first, each going in above the rows
    // before it; the ops come last.
    auto names = [](int from, int to) {
        std::string out;
        for (int i = to; i >= from; --i)
            out += (out.empty() ? "" : " ") + std::string("n") + (i < 10 ? "0" : "") + std::to_string(i);
        return out;
    };
    const struct {
        const char* what;
        std::vector<std::string> lines;
        const char* first;  // the first row's text
    } cases[] = {
        {"one line", {":irc.test 353 me = #kest :" + names(0, 79) + " @zop @me"}, "@me"},
        {"the same again", {":irc.test 353 me = #kest :" + names(0, 79) + " @zop @me"}, "@me"},
        {"in three lines",
         {":irc.test 353 me = #kest :" + names(60, 99), ":irc.test 353 me = #kest :" + names(20, 59),
          ":irc.test 353 me = #kest :" + names(0, 19) + " @me"},
         "@me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& l : c.lines)
            feed(l);
        feed(":irc.test 366 me #kest :End of NAMES list");
        ASSERT_GT(list->count(), list->visibleRows());
        EXPECT_EQ(list->rowTextBytes(0), c.first);
        EXPECT_EQ(list->topRow(), 0);
        EXPECT_EQ(list->currentRow(), 0);
        // The scroll bar stands where the rows are.
        QScrollBar* bar = nullptr;
        for (QScrollBar* b : list->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical)
                bar = b;
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->maximum(), list->count() - list->visibleRows());
    }
    // A nick joining above the rows in view afterwards keeps them in view.
    list->setTopRow(10);
    const std::string shown = list->rowTextBytes(10);
    feed(":aaa!u@h JOIN :#kest");
    EXPECT_EQ(list->rowTextBytes(list->topRow()), shown);
}

TEST_F(ServerTextTest, ALineNamingTheOwnNickIsHighlightedAndFlagged)
{
    // Red (colour value 5 is palette 4) for the own nick and a listed word.
    ini_write("highlight", "n0", "5,1,0,0,\"\",\"\",\"$me,kestword\",0,0,0,3", main_ini_path);
    highlight_load();
    ASSERT_EQ(highlight_entries.size(), 1u);
    opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    const int red = 4;

    struct Case {
        const char* what;
        std::string line;
        std::string shown;
        bool highlighted;
    };
    const Case cases[] = {
        {"the own nick", ":peer!u@h PRIVMSG #kest :hello me there", "hello me there", true},
        {"a listed word", ":peer!u@h PRIVMSG #kest :the KESTWORD counts", "KESTWORD counts", true},
        {"a longer word is not the nick", ":peer!u@h PRIVMSG #kest :meme and theme", "meme and theme", false},
        {"the sender part is skipped", ":me2!u@h PRIVMSG #kest :nothing here", "nothing here", false},
        {"a letter beyond ASCII after the nick", ":peer!u@h PRIVMSG #kest :meä says hi", "meä says hi", false},
        {"a letter beyond ASCII before it", ":peer!u@h PRIVMSG #kest :äme says hi", "äme says hi", false},
        {"the nick before punctuation", ":peer!u@h PRIVMSG #kest :hi me.", "hi me.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel->activity = 0;
        flash_free_all();
        feed(c.line);
        const StringNode* line = newest_with(channel, c.shown);
        ASSERT_TRUE(line);
        EXPECT_EQ(color_resolve(line_colour(line)) == red, c.highlighted);
        EXPECT_EQ(channel->activity == kActivityHighlight, c.highlighted);
        EXPECT_EQ(flash_find(channel->hwnd.get()->window()) != nullptr, c.highlighted);
        // Another channel's text stays as it was.
        EXPECT_EQ(other->activity, 0);
    }

    // The painted line is red on screen.
    feed(":peer!u@h PRIVMSG #kest :look me");
    QImage image = channel->text_area.get()->grab().toImage();
    const QColor want = draw_palette_colour(red);
    int red_pixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red_pixels += QColor(image.pixel(x, y)) == want ? 1 : 0;
    EXPECT_GT(red_pixels, 10);

    // Highlighting off: nothing matches.
    opt_set(OPT_HIGHLIGHT_ENABLED, 0);
    channel->activity = 0;
    feed(":peer!u@h PRIVMSG #kest :off me");
    const StringNode* off = newest_with(channel, "off me");
    ASSERT_TRUE(off);
    EXPECT_NE(color_resolve(line_colour(off)), red);
    EXPECT_NE(channel->activity, kActivityHighlight);
}

// Words with Turkish letters are found in channel and private text whatever
// the case the peer wrote them in, for plain and wildcard words alike; a
// case-sensitive entry still asks for the exact form, and a word inside a
// longer one is no hit.
TEST_F(ServerTextTest, TurkishWordsAreHighlightedInAnyCase)
{
    // Red (palette 4) for the first entry, navy (palette 2) for the
    // case-sensitive second one.
    ini_write("highlight", "n0", "5,0,0,0,\"\",\"\",\"şeker,çiçek*,ılık,kedi\",0,0,0,3", main_ini_path);
    ini_write("highlight", "n1", "3,0,0,0,\"\",\"\",\"Işık\",1,0,0,3", main_ini_path);
    highlight_load();
    ASSERT_EQ(highlight_entries.size(), 2u);
    opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    const int red = 4;
    const int navy = 2;
    const int none = -1;

    struct Case {
        const char* what;
        std::string target;  // "#kest" or the own nick
        std::string text;
        int colour;          // the palette entry of the entry that matches, or none
    };
    const Case cases[] = {
        {"the word as listed", "#kest", "bir şeker al", red},
        {"all capitals", "#kest", "BİR ŞEKER AL", red},
        {"a capital first letter", "#kest", "Şeker!", red},
        {"a wildcard word in capitals", "#kest", "ÇİÇEKLER açtı", red},
        {"a wildcard word in small letters", "#kest", "çiçekler açtı", red},
        {"dotless i in capitals", "#kest", "ILIK su", red},
        {"dotted capital i", "#kest", "KEDİ geldi", red},
        {"inside a longer word", "#kest", "ŞEKERLEME yok", none},
        {"inside a longer word, small letters", "#kest", "şekerleme yok", none},
        {"case-sensitive, exact", "#kest", "bir Işık yandı", navy},
        {"case-sensitive, capitals", "#kest", "bir IŞIK yandı", none},
        {"case-sensitive, small letters", "#kest", "bir ışık yandı", none},
        {"in private, capitals", "me", "ŞEKER var mı", red},
        {"in private, a longer word", "me", "ŞEKERCİ kapalı", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed(":peer!u@h PRIVMSG " + c.target + " :" + c.text);
        WindowRecord* rec = c.target == "me" ? win_find_by_name("peer", conn) : channel;
        ASSERT_TRUE(rec);
        const StringNode* line = newest_with(rec, c.text);
        ASSERT_TRUE(line);
        const int got = color_resolve(line_colour(line));
        if (c.colour == none) {
            EXPECT_NE(got, red);
            EXPECT_NE(got, navy);
        } else {
            EXPECT_EQ(got, c.colour);
        }
        // Asked again through the identifier's path, the answer is the same.
        const HighlightEntry* again = highlight_match(rec, c.text, 1, 0, 0, "");
        EXPECT_EQ(again != nullptr, c.colour != none);
    }
    highlight_clear();
}

// Two channels side by side, the other one active: the channel is in sight,
// so a message in it raises no activity level unless the option counts every
// window that is not the active one as unseen. The same holds the other way
// round for the active channel.
TEST_F(ServerTextTest, ATiledChannelInSightTakesNoActivityUnlessTheOptionCountsItUnseen)
{
    auto* one = win_container(channel->hwnd.get());
    auto* two = win_container(other->hwnd.get());
    ASSERT_TRUE(one && two);
    for (QWidget* w : {one, two})
        w->showNormal();
    one->setGeometry(0, 0, 300, 250);
    two->setGeometry(310, 0, 300, 250);
    win_activate(other->hwnd.get(), kActivateForeground);
    window_test_pump();
    ASSERT_TRUE(one->isVisible());
    ASSERT_FALSE(win_is_minimised(channel->hwnd.get()));
    ASSERT_EQ(win_active.get(), other->hwnd.get());

    struct Case {
        int unseen;
        int channel_level;  // the channel beside the active one
    } cases[] = {{0, kActivityNone}, {1, kActivityMessage}, {0, kActivityNone}, {2, kActivityMessage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unseen);
        opt_set(OPT_HIGHLIGHT_UNSEEN, c.unseen);
        channel->activity = 0;
        other->activity = 0;
        feed(":peer!u@h PRIVMSG #kest :beside");
        feed(":peer!u@h PRIVMSG #other :in front");
        ASSERT_TRUE(newest_with(channel, "beside"));
        EXPECT_EQ(channel->activity, c.channel_level);
        EXPECT_EQ(other->activity, kActivityNone) << "the active window is seen";
    }
    opt_set(OPT_HIGHLIGHT_UNSEEN, 1);
}

// A channel the user looks at takes a level while a dialog stands in front
// of the frame; once the frame is in front again the user sees it, and the
// level goes, as it goes when the user switches to the channel. A channel
// beside it keeps the level of its unseen lines.
TEST_F(ServerTextTest, TheActiveChannelLosesItsLevelWhenTheFrameComesBackToTheFront)
{
    QWidget* frame = win_frame_handle();
    ASSERT_TRUE(frame);
    win_activate(channel->hwnd.get(), kActivateForeground);
    frame->activateWindow();
    window_test_pump();
    ASSERT_EQ(win_active.get(), channel->hwnd.get());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        channel->activity = kActivityNone;
        other->activity = kActivityNone;
        QWidget cover;
        cover.setWindowTitle("cover");
        cover.show();
        cover.activateWindow();
        QApplication::setActiveWindow(&cover);
        window_test_pump();
        ASSERT_EQ(QApplication::activeWindow(), &cover);
        feed(":peer!u@h PRIVMSG #kest :behind the dialog");
        feed(":peer!u@h PRIVMSG #other :beside");
        ASSERT_TRUE(newest_with(channel, "behind the dialog"));
        ASSERT_EQ(channel->activity, kActivityMessage) << "unseen behind the dialog";
        ASSERT_EQ(other->activity, kActivityMessage);
        cover.hide();
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        window_test_pump();
        frame_update_activation(frame, 3);
        EXPECT_EQ(channel->activity, kActivityNone);
        EXPECT_EQ(other->activity, kActivityMessage);
        // Nothing new: the level stays gone, and the other keeps its own.
        frame_update_activation(frame, 3);
        EXPECT_EQ(channel->activity, kActivityNone);
        EXPECT_EQ(other->activity, kActivityMessage);
    }
}

TEST_F(ServerTextTest, HighlightWordsMatchByTheirKindAndPart)
{
    struct Case {
        const char* what;
        std::string value;     // the [highlight] value
        std::string line;
        int message;           // a message line naming the nick below
        std::string nick;
        bool match;
    };
    auto v = [](const std::string& words, int part = 0, int cs = 0, int regex = 0) {
        return "0,0," + std::to_string(part) + ",0,\"\",\"\",\"" + words + "\"," +
               std::to_string(cs) + "," + std::to_string(regex) + ",0,3";
    };
    const Case cases[] = {
        {"plain word before punctuation", v("bob"), "hi bob!", 0, "", true},
        {"plain word alone", v("bob"), "bob", 0, "", true},
        {"plain word inside a longer one", v("bob"), "bobby", 0, "", false},
        {"plain word at a longer one's end", v("bob"), "kabob", 0, "", false},
        {"plain word after a miss on the same line", v("bob"), "kabob bob", 0, "", true},
        {"codes do not hide a word", v("bob"), "hi \x02" "bob\x02", 0, "", true},
        {"wildcard through a single word", v("bo*"), "hello bob", 0, "", true},
        {"wildcard over the whole line", v("bo*"), "boat", 0, "", true},
        {"wildcard without a fitting word", v("bo*"), "hello there", 0, "", false},
        {"case-sensitive word", v("Bob", 0, 1), "hi bob", 0, "", false},
        {"regex not case-sensitive", v("b.b", 0, 0, 1), "BOB", 0, "", true},
        {"regex case-sensitive", v("b.b", 0, 1, 1), "BOB", 0, "", false},
        {"/regex/ not case-sensitive", v("/b.b/", 0, 0, 1), "BOB", 0, "", true},
        {"/regex/ case-sensitive", v("/b.b/", 0, 1, 1), "BOB", 0, "", false},
        {"/regex/ case-sensitive, same case", v("/b.b/", 0, 1, 1), "bob", 0, "", true},
        {"m#regex# not case-sensitive", v("m#b.b#", 0, 0, 1), "BOB", 0, "", true},
        {"m#regex# case-sensitive", v("m#b.b#", 0, 1, 1), "BOB", 0, "", false},
        // A regex word not case-sensitive takes the Turkish i's as plain
        // and wildcard words do: either capital I stands for either small i.
        {"regex, dotless i, capitals in the line", v("ığdır", 0, 0, 1), "IĞDIR uzak", 0, "", true},
        {"regex, dotless i, a capital first letter", v("ığdır", 0, 0, 1), "Iğdır güzel", 0, "", true},
        {"regex in capitals, small letters in the line", v("IĞDIR", 0, 0, 1), "ığdır", 0, "", true},
        {"regex, dotted capital in the line", v("^kedi", 0, 0, 1), "KEDİ geldi", 0, "", true},
        {"/regex/, dotted capital in the word", v("/kedİ\\b/", 0, 0, 1), "kedi geldi", 0, "", true},
        {"regex, dotless i, case-sensitive", v("ığdır", 0, 1, 1), "IĞDIR uzak", 0, "", false},
        {"regex, dotted capital, case-sensitive", v("kedi", 0, 1, 1), "KEDİ", 0, "", false},
        {"regex, an i class still a class", v("^k[ıi]+$", 0, 0, 1), "KIİ", 0, "", true},
        {"regex, other letters unchanged", v("ş.ker", 0, 0, 1), "ŞAKER", 0, "", true},
        {"regex, another word", v("ığdır", 0, 0, 1), "iğne", 0, "", false},
        {"plain word before a letter beyond ASCII", v("kest"), "kestä", 0, "", false},
        {"plain word after a letter beyond ASCII", v("kest"), "äkest", 0, "", false},
        {"plain word before a letter beyond ASCII, then alone", v("kest"), "kestä kest", 0, "", true},
        {"plain word before a Turkish capital", v("kest"), "kestİ", 0, "", false},
        {"plain word before a typographic apostrophe", v("kest"), "kest’e bak", 0, "", true},
        {"plain word in guillemets", v("ışık"), "«ışık» geldi", 0, "", true},
        {"plain word after a dash beyond ASCII", v("kest"), "oldu—kest", 0, "", true},
        {"part 2 tests only the nick", v("hello", 2), "<Bob> hello", 1, "Bob", false},
        {"part 2 finds the nick in brackets", v("bob", 2), "<Bob> hello", 1, "Bob", true},
        {"part 0 skips the nick", v("bob", 0), "<Bob> hello", 1, "Bob", false},
        {"part 1 takes both", v("bob", 1), "<Bob> hello", 1, "Bob", true},
        {"part 2, a wildcard for the nick", v("bo*", 2), "<Bob> hello", 1, "Bob", true},
        {"part 2, a wildcard for an op's nick", v("bo*", 2), "<@Bob> hello", 1, "Bob", true},
        {"part 2, a wildcard for a voiced nick", v("bo*", 2), "<+Bob> hello", 1, "Bob", true},
        {"part 1, a wildcard for an op's nick", v("b?b", 1), "<@Bob> hello", 1, "Bob", true},
        {"part 2, an op's nick, another word", v("hel*", 2), "<@Bob> hello", 1, "Bob", false},
        {"part 2, a nick that starts with a bracket", v("?bob?", 2), "<[Bob]> hi", 1, "[Bob]", true},
        {"part 2, an op whose nick starts with a bracket", v("?bob?", 2), "<@[Bob]> hi", 1, "[Bob]", true},
        {"part 0, an op's nick is skipped", v("bo*", 0), "<@Bob> hello", 1, "Bob", false},
        {"an evaluated word", v("$me"), "say me now", 0, "", true},
        {"second word of the list", v("xyz,now"), "say me now", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HighlightEntry e;
        ASSERT_TRUE(highlight_parse(c.value, e));
        highlight_entries.assign(1, e);
        const HighlightEntry* got = highlight_match(channel, c.line, 0, 1, c.message, c.nick);
        EXPECT_EQ(got != nullptr, c.match);
        // Asked again, the answer is the same.
        EXPECT_EQ(highlight_match(channel, c.line, 0, 1, c.message, c.nick) != nullptr, c.match);
    }
    highlight_clear();
}

// A peer's line in a legacy code page is matched as the window shows it.
TEST_F(ServerTextTest, HighlightWordsMatchLegacyLinesAsTheWindowShowsThem)
{
    struct Case {
        int charset;
        const char* word;
        bool match;
    };
    const Case cases[] = {
        {162, "\xC4\xB1\xC5\x9F\xC4\xB1k", true},   // "ışık" in Latin-5 read as Turkish
        {162, "\xC5\x9F\xC4\xB1k", false},            // "şık": inside the word, no boundary
        {162, "\xC3\xBE", false},                       // "þ": the Western reading
        {1, "\xC4\xB1\xC5\x9F\xC4\xB1k", false},
        {1, "I\xC3\xBE\xC3\xBDk", true},               // "Iþýk" as the default set shows it
        {162, "geldi", true},
    };
    const std::string line = std::string("<peer> ") + "I\xFE\xFDk geldi";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.charset) + " " + c.word);
        channel->font_charset = c.charset;
        HighlightEntry e;
        ASSERT_TRUE(highlight_parse(std::string("0,0,0,0,\"\",\"\",\"") + c.word + "\",0,0,0,3", e));
        highlight_entries.assign(1, e);
        EXPECT_EQ(highlight_match(channel, line, 0, 1, 1, "peer") != nullptr, c.match);
    }
    channel->font_charset = 1;
    highlight_clear();
}

TEST_F(ServerTextTest, HighlightSettingsLoadClampAndSaveBack)
{
    ini_write("highlight", "n0", "3,1,1,5,\"beep\",\"look, here\",\"one,two*,$me\",1,0,1,100", main_ini_path);
    ini_write("highlight", "n1", "3,1,1,5,\"\",\"\",\"\",1,0,1,3", main_ini_path);  // no words
    ini_write("highlight", "n2", "16,0,2,0,\"\",\"\",\"last\",0,1,0,1", main_ini_path);
    highlight_load();
    ASSERT_EQ(highlight_entries.size(), 2u);
    const HighlightEntry& a = highlight_entries[0];
    EXPECT_EQ(a.color, 3);
    EXPECT_EQ(a.flash, 1);
    EXPECT_EQ(a.part, 1);
    EXPECT_EQ(a.flash_count, 5);
    EXPECT_EQ(a.sound, 1);
    EXPECT_EQ(a.message, "look, here");
    ASSERT_EQ(a.words.size(), 3u);
    EXPECT_EQ(a.words[1].kind, kHighlightWildcard);
    EXPECT_EQ(a.words[2].kind, kHighlightEvaluated);
    EXPECT_EQ(a.case_sensitive, 1);
    EXPECT_EQ(a.tip, 1);
    EXPECT_EQ(a.tip_seconds, 60);
    EXPECT_EQ(highlight_entries[1].tip_seconds, 3);
    EXPECT_EQ(highlight_entries[1].regex, 1);

    // Saved and loaded again, the entries are the same; the stale key goes.
    const std::string first = highlight_entry_text(highlight_entries[0], 0);
    const std::string second = highlight_entry_text(highlight_entries[1], 0);
    highlight_save();
    highlight_load();
    ASSERT_EQ(highlight_entries.size(), 2u);
    EXPECT_EQ(highlight_entry_text(highlight_entries[0], 0), first);
    EXPECT_EQ(highlight_entry_text(highlight_entries[1], 0), second);
    std::string stale;
    ini_read("highlight", "n2", "", stale, 4200, main_ini_path);
    EXPECT_EQ(stale, "");
    highlight_clear();
}

// A message longer than its 256 bytes is cut before a letter that would
// cross the limit, never inside one: the flash title and the saved entry
// keep whole Turkish letters.
TEST(HighlightMessage, ALongMessageIsCutBetweenLetters)
{
    const std::string g = "\xC4\x9F";   // a Turkish soft g, two bytes
    std::string twos, odd = "a";
    for (int i = 0; i < 200; ++i) {
        twos += g;
        odd += g;
    }
    const struct {
        const char* what;
        std::string message;
        std::size_t kept;   // bytes kept
    } cases[] = {
        {"256 plain letters", std::string(256, 'x'), 256},
        {"257 plain letters", std::string(257, 'x'), 256},
        {"two-byte letters, even", twos, 256},
        {"two-byte letters after one plain one", odd, 255},
        {"one letter", "\xC3\x87", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HighlightEntry e;
        ASSERT_TRUE(highlight_parse("0,1,0,0,\"\",\"" + c.message + "\",\"word\",0,0,0,3", e));
        EXPECT_EQ(e.message.size(), c.kept);
        EXPECT_EQ(e.message, c.message.substr(0, c.kept));
        EXPECT_EQ(QString::fromUtf8(e.message.c_str()).toUtf8().toStdString(), e.message);
    }
}

TEST_F(ServerTextTest, FlashingFollowsItsEntryAndStops)
{
    QWidget* frame = channel->hwnd.get()->window();
    ASSERT_TRUE(frame_app_active()) << "these cases are for a program in use";
    // With the program active the main window itself does not flash.
    flash_start(nullptr, nullptr);
    EXPECT_EQ(flash_find(frame), nullptr);

    // A channel out of view flashes the main window; while the program is
    // active the sound plays one cycle only.
    HighlightEntry loud;
    loud.sound = 1;
    loud.flash_count = 5;
    loud.message = "look";
    flash_start(channel->hwnd.get(), &loud);
    EXPECT_EQ(flash_find(channel->hwnd.get()), nullptr);
    FlashEntry* e = flash_find(frame);
    ASSERT_TRUE(e) << "an MDI child flashes the main window";
    EXPECT_EQ(e->title, "Kest look");
    EXPECT_EQ(e->sound_countdown, 2);

    // Without an entry a running flash stays as it is.
    flash_start(channel->hwnd.get(), nullptr);
    EXPECT_EQ(flash_find(channel->hwnd.get()), nullptr);
    EXPECT_EQ(flash_find(frame)->title, "Kest look");

    beeps = 0;
    for (int i = 0; i < 16; ++i)
        flash_tick();
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(flash_find(frame));
    EXPECT_EQ(flash_find(frame)->sound, 0);
    flash_stop(frame);
    EXPECT_EQ(flash_find(frame), nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString().find("look"), std::string::npos);
    // Stopping again changes nothing.
    flash_stop(frame);
    EXPECT_EQ(flash_find(frame), nullptr);
}

// A flashing main window blinks the tray icon with it: the flash picture
// on the ticks that put up its alternate title, the normal picture on the
// others, and the normal picture again when the flash ends; a flash of
// another window leaves the icon alone.
TEST_F(ServerTextTest, TheMainWindowsFlashBlinksTheTrayIcon)
{
    QWidget* frame = channel->hwnd.get()->window();
    std::vector<int> ops;
    QString title_then;  // the title the icon's tip takes with the last operation
    const int id = flash_tray_update.add(kFlashTrayIcon, [&](int op) {
        ops.push_back(op);
        title_then = frame->windowTitle();
    });
    flash_free_all();
    const QString plain = frame->windowTitle();
    ops.clear();
    flash_start(channel->hwnd.get(), nullptr);
    ASSERT_TRUE(flash_find(frame));
    for (int i = 0; i < 8; ++i)
        flash_tick();
    EXPECT_EQ(ops, (std::vector<int>{4, 3, 4, 3, 4, 3, 4, 3}));
    EXPECT_NE(title_then, plain) << "the flash's title is up";
    ops.clear();
    flash_stop(frame);
    EXPECT_EQ(ops, std::vector<int>{4});
    EXPECT_EQ(title_then.toStdString(), plain.toStdString()) << "the tip follows the title put back";
    ops.clear();
    flash_stop(frame);  // nothing flashes: nothing to put back
    EXPECT_TRUE(ops.empty());
    flash_tray_update.remove(id);
}

// A flash that ends while a window is maximised gives the main window back
// its own title: the next window maximised shows its caption once after
// "Kest", not after the caption of the window maximised when the flash ran,
// and a second flash does the same.
TEST_F(ServerTextTest, AFlashOverAMaximisedWindowLeavesTheTitleWhole)
{
    QWidget* frame = channel->hwnd.get()->window();
    auto* sub = qobject_cast<QMdiSubWindow*>(win_container(channel->hwnd.get()));
    ASSERT_TRUE(sub);
    // The frame's menu bar takes a maximised window's buttons, and the
    // window's caption joins the frame's title, as in the program.
    auto* main = qobject_cast<QMainWindow*>(frame);
    ASSERT_TRUE(main);
    main->menuBar()->addMenu(QStringLiteral("Dosya"));
    win_activate(channel->hwnd.get(), kActivateForeground);
    sub->showMaximized();
    window_test_pump();
    auto captions = [&] { return frame->windowTitle().count(QStringLiteral(" - [")); };
    ASSERT_EQ(captions(), 1) << frame->windowTitle().toStdString();
    WindowRecord* windows[] = {other, channel};
    for (WindowRecord* next : windows) {
        SCOPED_TRACE(next->name);
        flash_start(next == other ? other->hwnd.get() : channel->hwnd.get(), nullptr);
        // The one in front may be the one asked for: flash the other one.
        if (!flash_find(frame))
            flash_start((next == other ? channel : other)->hwnd.get(), nullptr);
        ASSERT_TRUE(flash_find(frame));
        for (int i = 0; i < 4; ++i)
            flash_tick();
        flash_stop(frame);
        EXPECT_EQ(frame->windowTitle().toStdString().find("[Mesaj"), std::string::npos);
        win_activate(next->hwnd.get(), kActivateForeground);
        window_test_pump();
        EXPECT_EQ(captions(), 1) << frame->windowTitle().toStdString();
        EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Kest - [")))
            << frame->windowTitle().toStdString();
        EXPECT_NE(frame->windowTitle().indexOf(QString::fromStdString(next->name)), -1)
            << frame->windowTitle().toStdString();
    }
}

// /flash -w plays the sound set for the flash event, on the cycles its
// count allows; /flash -b beeps and plays no file.
std::vector<std::string> flash_played;

TEST_F(ServerTextTest, FlashWithTheSoundSwitchPlaysTheFlashEventSound)
{
    SavedValues saved_hooks{print_hooks};
    print_hooks.play_sound = [](Connection*, const std::string& file) { flash_played.push_back(file); };
    print_hooks.flash_sound_file = [] { return std::string("/sounds/flash.wav"); };
    QWidget* frame = channel->hwnd.get()->window();
    const struct {
        int mode;
        int beep_count;     // stored as N + 1, 0 for no limit
        std::size_t plays;  // file plays in 8 cycles
        int beeps;
    } cases[] = {
        {2, 0, 8, 0},
        {2, 3, 2, 0},
        {2, 2, 1, 0},
        {1, 3, 0, 2},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.beep_count);
        flash_free_all();
        flash_played.clear();
        beeps = 0;
        look_at_channel(false);
        FlashRequest request;
        request.window = channel->hwnd.get();
        request.sound_mode = c.mode;
        request.beep_count = c.beep_count;
        flash_request(request);
        FlashEntry* e = flash_find(frame);
        ASSERT_TRUE(e);
        e->sound_countdown = c.beep_count;   // as for a program not in use
        for (int i = 0; i < 32; ++i)
            flash_tick();
        EXPECT_EQ(flash_played.size(), c.plays);
        for (const std::string& f : flash_played)
            EXPECT_EQ(f, "/sounds/flash.wav");
        EXPECT_EQ(beeps, c.beeps);
    }
    flash_free_all();
}

// The Sounds page sets the flash event to no sound, the beep ("beep" in
// [waves]) or a file: a window that starts flashing gives that sound, and
// /flash -w gives the beep when the event is set to it, never a file
// named "beep".
std::string flash_event_value;

TEST_F(ServerTextTest, AFlashGivesTheFlashEventsSoundAsTheSoundsPageSetsIt)
{
    SavedValues saved_hooks{print_hooks};
    print_hooks.play_sound = [](Connection*, const std::string& file) { flash_played.push_back(file); };
    print_hooks.flash_sound_file = [] { return flash_event_value; };
    QWidget* frame = channel->hwnd.get()->window();
    const struct {
        const char* value;  // the flash event's [waves] value
        int request;        // -1 a window starts flashing, else /flash with this sound mode
        std::size_t plays;  // file plays in 8 cycles
        int beeps;
    } cases[] = {
        {"", -1, 0, 0},
        {"beep", -1, 0, 8},
        {"BEEP", -1, 0, 8},
        {"/sounds/flash.wav", -1, 8, 0},
        {"beep", 2, 0, 8},
        {"/sounds/flash.wav", 2, 8, 0},
        {"", 2, 0, 0},
        {"/sounds/flash.wav", 0, 0, 0},
        {"beep", 0, 0, 0},
        {"/sounds/flash.wav", 1, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.request));
        flash_free_all();
        flash_played.clear();
        flash_event_value = c.value;
        beeps = 0;
        look_at_channel(false);
        if (c.request < 0) {
            flash_start(channel->hwnd.get(), nullptr);
        } else {
            FlashRequest request;
            request.window = channel->hwnd.get();
            request.sound_mode = c.request;
            flash_request(request);
        }
        FlashEntry* e = flash_find(frame);
        ASSERT_TRUE(e);
        e->sound_countdown = 0;   // as for a program not in use: no limit
        for (int i = 0; i < 32; ++i)
            flash_tick();
        EXPECT_EQ(flash_played.size(), c.plays);
        for (const std::string& f : flash_played)
            EXPECT_EQ(f, c.value);
        EXPECT_EQ(beeps, c.beeps);
    }
    flash_free_all();
}

// ---- What a new user meets ----

TEST_F(ServerTextTest, TheWaitingMessageTitleEndsOnceItsQueryIsOpenedAndAnswered)
{
    const int saved = opt(OPT_MINIMISE_QUERIES);
    opt_set(OPT_MINIMISE_QUERIES, 1);
    QWidget* frame = channel->hwnd.get()->window();
    ASSERT_TRUE(frame_app_active()) << "the program is in use";
    const QString plain = frame->windowTitle();
    feed(":dave!d@h PRIVMSG me :are you there?");
    WindowRecord* query = win_find_by_name("dave", conn);
    ASSERT_TRUE(query);
    ASSERT_TRUE(win_is_minimised(query->hwnd.get())) << "out of view";
    // The printing asks for the flash of a query out of view.
    flash_start(query->hwnd.get(), nullptr);
    ASSERT_TRUE(flash_find(frame));
    bool waiting_shown = false;
    for (int i = 0; i < 4; ++i) {
        flash_tick();
        waiting_shown = waiting_shown || frame->windowTitle().contains(QStringLiteral("[Mesaj Bekleniyor]"));
    }
    EXPECT_TRUE(waiting_shown) << "the title alternates with the notice";

    // The user brings the query up and answers it: the notice is gone at
    // once and does not come back while the program stays in use.
    auto* sub = qobject_cast<QMdiSubWindow*>(win_container(query->hwnd.get()));
    ASSERT_TRUE(sub);
    sub->showNormal();
    sub->mdiArea()->setActiveSubWindow(sub);
    window_test_pump();
    type_in(query, "yes, here");
    EXPECT_EQ(flash_find(frame), nullptr);
    EXPECT_EQ(frame->windowTitle(), plain);
    for (int i = 0; i < 8; ++i)
        flash_tick();
    EXPECT_FALSE(frame->windowTitle().contains(QStringLiteral("Mesaj Bekleniyor")));
    opt_set(OPT_MINIMISE_QUERIES, saved);
}

TEST_F(ServerTextTest, QueriesTheUserOpensComeUpWhileIncomingOnesFollowTheirOption)
{
    const int saved = opt(OPT_MINIMISE_QUERIES);
    clicks_load();  // the double-click commands, as the settings load reads them
    feed(":gina!g@h JOIN :#kest");
    auto dclick_nick = [&](const std::string& nick) {
        ListBox* list = channel->listbox.get();
        ASSERT_TRUE(list);
        win_activate(channel->hwnd, 0);
        window_test_pump();
        const int row = nicklist_row_of(channel, nicklist_find(channel, nick));
        ASSERT_TRUE(row >= 0 && row < list->count());
        const QRect r = list->rowRect(row);
        QTest::mouseDClick(list, Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(list, Qt::LeftButton, {}, r.center());  // the button comes up
        window_test_pump();
    };
    const struct {
        const char* what;
        int option;   // new queries open minimised
        std::function<void()> act;
        const char* nick;
        bool minimised;
        int active;  // 1 the window the user works in now, 0 not, -1 either
    } cases[] = {
        {"typed /query", 1, [&] { type_in(channel, "/query dave"); }, "dave", false, 1},
        {"a double-click on a nick", 1, [&] { dclick_nick("gina"); }, "gina", false, 1},
        {"typed /query -n", 0, [&] { type_in(channel, "/query -n hal"); }, "hal", true, 0},
        {"an incoming message, option on", 1, [&] { feed(":erin!e@h PRIVMSG me :hi"); }, "erin", true, 0},
        {"an incoming message, option off", 0, [&] { feed(":fred!f@h PRIVMSG me :hi"); }, "fred", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_MINIMISE_QUERIES, c.option);
        win_activate(channel->hwnd, 0);
        window_test_pump();
        c.act();
        window_test_pump();
        WindowRecord* query = win_find_by_name(c.nick, conn);
        ASSERT_TRUE(query);
        EXPECT_EQ(win_is_minimised(query->hwnd.get()) != 0, c.minimised);
        if (c.active == 1) {
            EXPECT_EQ(win_active.get(), query->hwnd.get());
        } else if (c.active == 0) {
            EXPECT_EQ(win_active.get(), channel->hwnd.get()) << "a minimised query takes no focus";
        }
    }
    opt_set(OPT_MINIMISE_QUERIES, saved);
}

TEST_F(ServerTextTest, AGrowingInputBoxShrinksBackAsSoonAsItsTextIsSent)
{
    const int saved = opt(OPT_EDITBOX_LINES);
    opt_set(OPT_EDITBOX_LINES, 2);
    WindowRecord* chan = window_test_open("#grow", kWinChannel, 0, conn);
    ASSERT_TRUE(chan && chan->editbox.get());
    ASSERT_EQ(chan->editbox_mode, 2);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(700, 600);
    win_activate(chan->hwnd, 0);
    window_test_pump();
    QWidget* box = chan->editbox.get();
    const int one_line = box->height();
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "pasted line " + std::to_string(i) + (i < 49 ? "\n" : "");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"fifty pasted lines", fifty},
        {"one long line", std::string(900, 'w')},
        {"fifty lines again", fifty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's box of the moment: a growing box is a line edit while
        // empty, a multi-line box once its text takes rows.
        box = chan->editbox.get();
        box->setFocus();
        edit_insert_text(box, QString::fromStdString(c.text));
        window_test_pump();
        box = chan->editbox.get();
        ASSERT_GT(box->height(), one_line) << "the box grows with its text";
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        box = chan->editbox.get();
        EXPECT_TRUE(edit_get_qtext(box).isEmpty());
        EXPECT_EQ(box->height(), one_line) << "back to one line before any other key";
        EXPECT_EQ(chan->editbox_lines, 1);
    }
    opt_set(OPT_EDITBOX_LINES, saved);
}

// Tab in an empty box offers "/msg nick" for the nicks that wrote to us in
// private, newest first; Ctrl+D takes the offered nick out again.
TEST_F(ServerTextTest, TabInAnEmptyBoxOffersTheNicksThatWroteInPrivate)
{
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status && status->editbox.get());
    QWidget* box = status->editbox.get();
    auto offered = [&](int presses) {
        std::vector<std::string> out;
        for (int i = 0; i < presses; ++i) {
            press(status, Qt::Key_Tab);
            out.push_back(edit_get_text(box));
        }
        return out;
    };
    // Private text, a private action, the same nick again: each nick once,
    // the newest first. Channel text, a notice and a server's notice are no
    // private messages.
    feed(":bob!u@h PRIVMSG me :hi");
    feed(":ann!u@h PRIVMSG me :\x01" "ACTION waves\x01");
    feed(":bob!u@h PRIVMSG me :again");
    feed(":dave!u@h PRIVMSG #kest :hello all");
    feed(":erin!u@h NOTICE me :a notice");
    feed(":irc.test NOTICE me :from the server");
    edit_replace(box, 0, kEditEnd, QString());
    EXPECT_EQ(offered(4), (std::vector<std::string>{"/msg bob ", "/msg ann ", "", "/msg bob "}));

    // A nick change follows the nick; the cycle goes on from bob.
    feed(":ann!u@h NICK :annie");
    EXPECT_EQ(offered(3), (std::vector<std::string>{"/msg annie ", "", "/msg bob "}));

    // Ctrl+D on an offered line forgets its nick and empties the box.
    beeps = 0;
    press(status, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(edit_get_text(box), "");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(offered(2), (std::vector<std::string>{"/msg annie ", ""}));
    // Over typed text it beeps and leaves the text alone.
    QTest::keyClicks(box, "typed");
    press(status, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(edit_get_text(box), "typed");
    EXPECT_EQ(beeps, 1);

    // The messages window completes a typed nick from the same list.
    WindowRecord* messages = open("Message Window", kWinQuery, kQueryMessages);
    ASSERT_TRUE(messages && messages->editbox.get());
    edit_replace(messages->editbox.get(), 0, kEditEnd, QStringLiteral("/msg an"));
    press(messages, Qt::Key_Tab);
    EXPECT_EQ(edit_get_text(messages->editbox.get()), "/msg annie");
}

TEST_F(ServerTextTest, AltKOpensTheColoursDialogThoughAMenuOfTheBarHasTheLetter)
{
    auto* top = qobject_cast<QMainWindow*>(channel->hwnd.get()->window());
    ASSERT_TRUE(top);
    struct Restore {
        QPointer<QMainWindow> frame = frame_window;
        QMainWindow* top;
        ~Restore()
        {
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QDialog* d = shown_top_level<QDialog>("colours"))
                delete d;
            frame_menus_destroy();
            if (top)
                top->menuBar()->clear();
            frame_window = frame;
            dispatch_uninstall();
            window_test_pump();
        }
    } restore{frame_window, top};
    frame_window = top;
    ASSERT_EQ(frame_menu_build(), 1);
    dispatch_install();  // as the start-up does
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const QString kanallar = QString::fromUtf8("&Kanallar");
    bool has_k_menu = false;
    for (QAction* a : top->menuBar()->actions())
        has_k_menu = has_k_menu || a->text() == kanallar;
    ASSERT_TRUE(has_k_menu) << "a menu of the bar answers to K";

    // The keys as the window system delivers them, with the focus in the
    // channel's input box. Before a key goes to the shortcuts (the menu
    // letters among them) its widget is asked whether it wants it: Alt+K
    // is the window's, Alt+Y is not.
    channel->editbox.get()->setFocus();
    window_test_pump();
    for (const auto& [key, wanted] : {std::pair{Qt::Key_K, true}, std::pair{Qt::Key_Y, false}}) {
        QKeyEvent ask(QEvent::ShortcutOverride, key, Qt::AltModifier);
        ask.ignore();
        QApplication::sendEvent(channel->editbox.get(), &ask);
        EXPECT_EQ(ask.isAccepted(), wanted) << key;
    }
    // A repeat of a held Alt+K (its first press went elsewhere) opens
    // neither the dialog again nor the menu.
    QTest::simulateEvent(top->windowHandle(), true, Qt::Key_K, Qt::AltModifier, QStringLiteral("k"), true);
    QTest::simulateEvent(top->windowHandle(), false, Qt::Key_K, Qt::AltModifier, QStringLiteral("k"), false);
    window_test_pump();
    EXPECT_FALSE(shown_top_level<QDialog>("colours"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(top->windowHandle(), Qt::Key_K, Qt::AltModifier);
    window_test_pump();
    EXPECT_TRUE(shown_top_level<QDialog>("colours")) << "Alt+K gives the colours dialog";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "and no menu";
    delete shown_top_level<QDialog>("colours");
    window_test_pump();

    // A letter that is no accelerator still opens its menu of the bar.
    top->activateWindow();
    channel->editbox.get()->setFocus();
    window_test_pump();
    QTest::keyClick(top->windowHandle(), Qt::Key_Y, Qt::AltModifier);
    window_test_pump();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "Alt+Y opens the help menu";
    EXPECT_EQ(menu->menuAction()->text(), QString::fromUtf8("&Yardım"));
    EXPECT_FALSE(shown_top_level<QDialog>("colours"));
}

// ---- Buffers to files and back ----

class BufferCommandsTest : public WindowTextTest {
protected:
    void type_line(WindowRecord* rec, const std::string& text)
    {
        QWidget* box = rec->editbox.get();
        ASSERT_TRUE(box);
        box->setFocus();
        edit_replace(box, 0, kEditEnd, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }
    static std::vector<std::string> texts(const WindowRecord* rec)
    {
        std::vector<std::string> out;
        for (const StringNode* n = rec->lines; n; n = n->next)
            if (!line_is_marker(n))
                out.push_back(n->text);
        return out;
    }
    std::string file(const std::string& name) { return settings.path() + name; }
    std::string status_text()
    {
        WindowRecord* status = win_record_of(conn->status_window.data());
        std::string all;
        for (const std::string& t : texts(status))
            all += t + "\n";
        return all;
    }
};

TEST_F(BufferCommandsTest, SavebufThenLoadbufRoundTripsTenThousandLines)
{
    const int saved_lines = opt(OPT_BUFFER_LINES);
    opt_set(OPT_BUFFER_LINES, 30000);
    WindowRecord* chan = open("#big", kWinChannel);
    WindowRecord* copy = open("#copy", kWinChannel);
    ASSERT_TRUE(chan && copy);
    win_clear_buffer(chan, 0);
    win_clear_buffer(copy, 0);
    for (int i = 0; i < 10000; ++i)
        print_line(chan->hwnd.get(),
                   "line " + std::to_string(i) + (i % 7 == 0 ? " \x03" "04red\x03 and \x02" "bold" : ""),
                   kColorNormalText);
    const std::vector<std::string> original = texts(chan);
    ASSERT_GE(original.size(), 10000u);

    type_line(chan, "/savebuf #big big.txt");
    EXPECT_EQ(slurp(file("big.txt")).size() > 0, true);
    type_line(copy, "/loadbuf #copy big.txt");
    EXPECT_EQ(texts(copy), original);
    EXPECT_EQ(copy->line_count, static_cast<int>(original.size()));
    EXPECT_EQ(copy->scroll_pos, copy->scroll_end) << "the view is at the newest line";

    // Again with -r: the same, not twice as much.
    type_line(copy, "/loadbuf -r #copy big.txt");
    EXPECT_EQ(texts(copy), original);
    opt_set(OPT_BUFFER_LINES, saved_lines);
}

TEST_F(BufferCommandsTest, RangesSectionsAndAppending)
{
    WindowRecord* chan = open("#range", kWinChannel);
    ASSERT_TRUE(chan);
    spit(file("five.txt"), "one\ntwo\r\nthree\n\nfive\n");
    spit(file("sections.ini"), "[first]\nn0=a\n[abc]\nx\n\ny\n\n\n[last]\nz\n");
    struct Case {
        const char* what;
        std::string command;
        std::vector<std::string> lines;
    } const cases[] = {
        {"whole file, an empty line a blank", "/loadbuf -r #range five.txt", {"one", "two", "three", " ", "five"}},
        {"the last three", "/loadbuf 3 -r #range five.txt", {"three", " ", "five"}},
        {"lines two to four", "/loadbuf 2-4 -r #range five.txt", {"two", "three", " "}},
        {"from line four on", "/loadbuf 4- -r #range five.txt", {" ", "five"}},
        {"one ini section", "/loadbuf -rtabc #range sections.ini", {"x", " ", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type_line(chan, c.command);
        EXPECT_EQ(texts(chan), c.lines);
    }
    // Saving a range, then appending.
    type_line(chan, "/loadbuf -r #range five.txt");
    type_line(chan, "/savebuf 2 #range out.txt");
    EXPECT_EQ(slurp(file("out.txt")), " \nfive\n");
    type_line(chan, "/savebuf -a 1-1 #range out.txt");
    EXPECT_EQ(slurp(file("out.txt")), " \nfive\none\n");
    type_line(chan, "/savebuf 1-1 #range out.txt");
    EXPECT_EQ(slurp(file("out.txt")), "one\n");
}

// A range beyond the last line has nothing to save: the file the user
// named keeps what it held, replacing or appending, and the range is
// reported. A range that reaches past the end still saves the lines it
// does take, and so does a range on the last line itself.
TEST_F(BufferCommandsTest, ARangeThatSelectsNoLineLeavesTheFileAsItWas)
{
    WindowRecord* chan = open("#keep", kWinChannel);
    ASSERT_TRUE(chan);
    spit(file("five.txt"), "one\ntwo\nthree\nfour\nfive\n");
    type_line(chan, "/window -l @keeplist");
    const std::string kept = "önceki satır\n";
    struct Case {
        const char* command;
        std::string file;  // after the command
        bool error;
    } const cases[] = {
        {"/savebuf 6- #keep out.txt", kept, true},
        {"/savebuf 9-12 #keep out.txt", kept, true},
        {"/savebuf 4-3 #keep out.txt", kept, true},
        {"/savebuf -a 6- #keep out.txt", kept, true},
        {"/savebuf 3- @keeplist out.txt", kept, true},
        {"/savebuf 5- #keep out.txt", "five\n", false},
        {"/savebuf 5-9 #keep out.txt", "five\n", false},
        {"/savebuf 1 #keep out.txt", "five\n", false},
        {"/savebuf 2- @keeplist out.txt", "ikinci\n", false},
        {"/savebuf -a 5-5 #keep out.txt", kept + "five\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        type_line(chan, "/loadbuf -r #keep five.txt");
        type_line(chan, "/dline @keeplist 1-");
        type_line(chan, "/aline @keeplist birinci");
        type_line(chan, "/aline @keeplist ikinci");
        spit(file("out.txt"), kept);
        const std::string before = status_text();
        type_line(chan, c.command);
        EXPECT_EQ(slurp(file("out.txt")), c.file);
        const std::string after = status_text() + "\n" + texts(chan).back();
        EXPECT_EQ(after.find("* /savebuf: Geçersiz parametre", before.size()) != std::string::npos, c.error) << after;
    }
}

// A window made with the sorted switch keeps its lines in order whichever
// command brings them: /loadbuf puts each file line in its place as /aline
// does; a window made without the switch keeps the file's order.
TEST_F(BufferCommandsTest, LoadbufKeepsASortedWindowInOrder)
{
    WindowRecord* chan = open("#sorting", kWinChannel);
    ASSERT_TRUE(chan);
    spit(file("fruit.txt"), "pear\nApple\nfig\n");
    struct Case {
        const char* window;
        const char* made_with;
        std::vector<std::string> lines;
    } const cases[] = {
        {"@sorted", "/window -s @sorted", {"Apple", "fig", "mango", "pear"}},
        {"@plain", "/window @plain", {"mango", "pear", "Apple", "fig"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made_with);
        type_line(chan, c.made_with);
        type_line(chan, std::string("/aline ") + c.window + " mango");
        type_line(chan, std::string("/loadbuf ") + c.window + " fruit.txt");
        WindowRecord* rec = win_find_by_name(c.window, conn);
        ASSERT_TRUE(rec);
        EXPECT_EQ(texts(rec), c.lines);
        // Loading again adds each line once more, still in its place.
        if (c.lines.front() == "Apple") {
            type_line(chan, std::string("/loadbuf ") + c.window + " fruit.txt");
            EXPECT_EQ(texts(rec), (std::vector<std::string>{"Apple", "Apple", "fig", "fig", "mango", "pear", "pear"}));
        }
    }
}

TEST_F(BufferCommandsTest, ErrorsNameTheFaultAndChangeNothing)
{
    WindowRecord* chan = open("#err", kWinChannel);
    ASSERT_TRUE(chan);
    spit(file("one.txt"), "only\n");
    struct Case {
        const char* what;
        std::string command;
        std::string error;
    } const cases[] = {
        {"no file", "/loadbuf #err", "* /loadbuf: Yetersiz veya eksik parametre"},
        {"no such window", "/loadbuf #nowhere one.txt", "* /loadbuf: Geçersiz pencere"},
        {"a file that is not there", "/loadbuf #err missing.txt", "* /loadbuf: Açılamıyor '" + file("missing.txt") + "'"},
        {"a section that is not there", "/loadbuf -tnope #err one.txt", "* /loadbuf: Geçersiz parametre"},
        {"save without a file", "/savebuf #err", "* /savebuf: Yetersiz veya eksik parametre"},
        {"save to a folder that is not there", "/savebuf #err nodir/x.txt", "* /savebuf: Açılamıyor '" + file("nodir/x.txt") + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = texts(chan).size();
        type_line(chan, c.command);
        const std::string all = texts(chan).empty() ? std::string() : texts(chan).back();
        std::string shown = status_text() + "\n" + all;
        EXPECT_NE(shown.find(c.error), std::string::npos) << shown;
        EXPECT_LE(texts(chan).size(), before + 1) << "only the error line is added";
    }
}

// ---- Log tails ----

TEST_F(BufferCommandsTest, LogTailReadsTheLastLinesAcrossBlocks)
{
    // Lines of every length around the block size, with both line ends.
    std::string content;
    std::vector<std::string> written;
    for (int i = 0; i < 400; ++i) {
        std::string line = "L" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 300), 'x');
        written.push_back(line);
        content += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    spit(file("tail.log"), content);
    for (int count : {1, 5, 123, 400, 1000}) {
        SCOPED_TRACE(count);
        int failed = 0;
        StringNode* tail = log_read_tail(file("tail.log"), count, 0, nullptr, &failed);
        std::vector<std::string> got;
        for (StringNode* n = tail; n; n = n->next)
            got.push_back(n->text);
        strlist_free(&tail);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), written.size());
        EXPECT_EQ(got, std::vector<std::string>(written.end() - static_cast<long>(n), written.end()));
        EXPECT_EQ(failed, 0);
    }
    int failed = 0;
    EXPECT_EQ(log_read_tail(file("absent.log"), 5, 0, nullptr, &failed), nullptr);
    EXPECT_EQ(failed, 1);
    // A line longer than a block is not returned.
    spit(file("long.log"), "short\n" + std::string(20000, 'y') + "\n");
    StringNode* tail = log_read_tail(file("long.log"), 2, 0, nullptr, &failed);
    EXPECT_EQ(tail, nullptr);
    strlist_free(&tail);

    // The file's first line, short, but the rest of a block that holds no
    // line end of its own, comes back too.
    for (std::size_t first : {std::size_t(1), std::size_t(100), std::size_t(4000)}) {
        SCOPED_TRACE(first);
        const std::string a(first, 'a'), b(2700, 'b');
        spit(file("first.log"), a + "\n" + b + "\n" + b + "\n" + b + "\n");
        tail = log_read_tail(file("first.log"), 5, 0, nullptr, &failed);
        std::vector<std::string> got;
        for (StringNode* n = tail; n; n = n->next)
            got.push_back(n->text);
        strlist_free(&tail);
        EXPECT_EQ(got, (std::vector<std::string>{a, b, b, b}));
    }
}

// A log's "\r\n" that the border of two blocks cuts in two ends one line:
// no empty line comes back between the two, counted or filtered.
TEST_F(BufferCommandsTest, LogTailTakesALineEndCutByTheBlockBorderOnce)
{
    for (std::size_t pad = 0; pad < 20; ++pad) {
        SCOPED_TRACE(pad);
        std::string content;
        std::vector<std::string> written;
        for (int i = 0; content.size() < 20000; ++i) {
            written.push_back("L" + std::to_string(i) + " " + std::string(9, 'x'));
            content += written.back() + "\r\n";
        }
        // The last line's length moves the borders, counted from the end,
        // over the lines before it: some pad puts one between a "\r" and its
        // "\n".
        written.push_back("end " + std::string(pad, 'x'));
        content += written.back() + "\r\n";
        spit(file("crlf.log"), content);
        for (int filter : {0, 1}) {
            SCOPED_TRACE(filter);
            int failed = 0;
            StringNode* tail = log_read_tail(file("crlf.log"), 5000, filter, nullptr, &failed);
            std::vector<std::string> got;
            for (StringNode* n = tail; n; n = n->next)
                got.push_back(n->text);
            strlist_free(&tail);
            EXPECT_EQ(got, written);
            EXPECT_EQ(failed, 0);
        }
    }
}

// A named pipe lying under a log's name (today's, or an older day's that a
// reload looks at) is no log: reading it gives nothing at once, where the
// program waited for a writer that never came.
TEST_F(BufferCommandsTest, APipeUnderALogsNameIsNotWaitedFor)
{
    SavedValues saved(main_settings.log_dir);
    main_settings.log_dir = settings.path() + "pipelogs/";
    std::filesystem::create_directories(main_settings.log_dir);
    const int saved_log = opt(OPT_LOG_CHANNELS), saved_reload = opt(OPT_LOG_RELOAD),
              saved_dated = opt(OPT_LOG_DATE_FILENAMES);
    opt_set(OPT_LOG_CHANNELS, 1);
    opt_set(OPT_LOG_RELOAD, 1);
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    const std::string base = main_settings.log_dir + "#boru.log";
    std::string today, yesterday;
    log_compose_path(base, kWinChannel, 0, 0, conn, today);
    log_compose_path(base, kWinChannel, 0, 1, conn, yesterday);
    ASSERT_NE(today, yesterday);
    ASSERT_EQ(::mkfifo(yesterday.c_str(), 0600), 0);
    spit(today, "[10:00] <ali> bugünün satırı\r\n");

    // Runs a step in a thread of its own; a step still waiting after ten
    // seconds is let go by a writer that opens the pipe, and fails.
    auto bounded = [&](const char* what, const std::function<void()>& step) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            step();
            done = true;
        });
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool waited = !done;
        while (!done) {
            const int fd = ::open(yesterday.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        t.join();
        EXPECT_FALSE(waited) << what << " waited for the pipe";
    };
    int failed = 0;
    StringNode* tail = nullptr;
    bounded("the tail", [&] { tail = log_read_tail(yesterday, 5, 0, nullptr, &failed); });
    EXPECT_EQ(tail, nullptr);
    EXPECT_EQ(failed, 1);
    strlist_free(&tail);
    int content = 0;
    bounded("the content test", [&] { content = log_file_has_content(yesterday); });
    EXPECT_EQ(content, -1);

    // The reload of an opening channel takes today's file and passes over
    // the pipe (the window is opened here, on this thread).
    WindowRecord* chan = nullptr;
    std::atomic<bool> opened{false};
    std::thread unblock([&] {
        for (int i = 0; i < 1000 && !opened; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!opened) {
            const int fd = ::open(yesterday.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    chan = open("#boru", kWinChannel);
    opened = true;
    unblock.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the reload waited for the pipe";
    ASSERT_TRUE(chan);
    const std::vector<std::string> got = texts(chan);
    EXPECT_NE(std::find(got.begin(), got.end(), "<ali> bugünün satırı"), got.end())
        << ::testing::PrintToString(got);
    std::filesystem::remove(yesterday);
    opt_set(OPT_LOG_CHANNELS, saved_log);
    opt_set(OPT_LOG_RELOAD, saved_reload);
    opt_set(OPT_LOG_DATE_FILENAMES, saved_dated);
}

TEST_F(BufferCommandsTest, OpeningALoggedChannelReloadsItsLogWithoutHeaders)
{
    const std::string saved_dir = main_settings.log_dir;
    main_settings.log_dir = settings.path() + "logs/";
    std::filesystem::create_directories(main_settings.log_dir);
    const int saved_log = opt(OPT_LOG_CHANNELS), saved_reload = opt(OPT_LOG_RELOAD);
    opt_set(OPT_LOG_CHANNELS, 1);
    opt_set(OPT_LOG_RELOAD, 1);
    std::string stamp;
    time_stamp_text(stamp, 3);
    spit(main_settings.log_dir + "#back.log",
         "\r\nOturum Başlatıldı: Mon Jan 01 10:00:00 2026\r\n" + stamp + " <bob> earlier text\r\n"
         "-\r\n-\r\n" + stamp + " <amy> last words\r\nOturum Kapatıldı: Mon Jan 01 11:00:00 2026\r\n");
    WindowRecord* chan = open("#back", kWinChannel);
    ASSERT_TRUE(chan);
    const std::vector<std::string> got = texts(chan);
    // Stamps go when the window does not show them; headers never come back;
    // the two separators are one.
    auto pos = [&](const std::string& t) {
        return std::find(got.begin(), got.end(), t) - got.begin();
    };
    const long earlier = pos("<bob> earlier text"), last = pos("<amy> last words");
    ASSERT_LT(earlier, static_cast<long>(got.size())) << ::testing::PrintToString(got);
    ASSERT_LT(last, static_cast<long>(got.size()));
    EXPECT_LT(earlier, last);
    EXPECT_EQ(last - earlier, 2) << "one separator between them";
    for (const std::string& t : got)
        EXPECT_EQ(t.find("Oturum"), std::string::npos) << t;
    opt_set(OPT_LOG_CHANNELS, saved_log);
    opt_set(OPT_LOG_RELOAD, saved_reload);
    main_settings.log_dir = saved_dir;
}

// With dated logs a reload takes the newest day's file first and fills up
// from older days until it has its 500 lines, shown oldest first; a day
// that is not needed is not read.
TEST_F(BufferCommandsTest, ReloadFillsUpFromOlderDailyLogsNewestDayFirst)
{
    SavedValues saved(main_settings.log_dir);
    const int saved_log = opt(OPT_LOG_CHANNELS), saved_reload = opt(OPT_LOG_RELOAD),
              saved_dated = opt(OPT_LOG_DATE_FILENAMES), saved_period = opt(OPT_LOG_DATE_PERIOD);
    main_settings.log_dir = settings.path() + "daylogs/";
    std::filesystem::create_directories(main_settings.log_dir);
    opt_set(OPT_LOG_CHANNELS, 1);
    opt_set(OPT_LOG_RELOAD, 1);
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    opt_set(OPT_LOG_DATE_PERIOD, 0);
    // Noon of 2 March 2026: the two days before are in February.
    static std::time_t noon;
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 2;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    noon = std::mktime(&tm);
    time_clock = [] { return noon; };

    const struct {
        const char* date;
        const char* word;
    } days[] = {{"20260302", "today"}, {"20260301", "yesterday"}, {"20260228", "older"}};
    for (const auto& d : days) {
        std::string content = "\r\nOturum Başlatıldı: Mon Mar 02 10:00:00 2026\r\n";
        for (int i = 0; i < 300; ++i)
            content += std::string(d.word) + " " + std::to_string(i) + "\r\n";
        content += "Oturum Kapatıldı: Mon Mar 02 11:00:00 2026\r\n";
        spit(main_settings.log_dir + "#days." + d.date + ".log", content);
    }
    WindowRecord* chan = open("#days", kWinChannel);
    ASSERT_TRUE(chan);
    // Each session of a log begins with an empty line, which comes back as
    // a separator and counts: today's file gives its 300 lines and two
    // separators (the second opens the session the window has just begun),
    // yesterday's the 198 newest of its lines.
    std::vector<std::string> want;
    for (int i = 102; i < 300; ++i)
        want.push_back("yesterday " + std::to_string(i));
    want.push_back("-");
    for (int i = 0; i < 300; ++i)
        want.push_back("today " + std::to_string(i));
    want.push_back("-");
    EXPECT_EQ(texts(chan), want);

    opt_set(OPT_LOG_CHANNELS, saved_log);
    opt_set(OPT_LOG_RELOAD, saved_reload);
    opt_set(OPT_LOG_DATE_FILENAMES, saved_dated);
    opt_set(OPT_LOG_DATE_PERIOD, saved_period);
}

// What a reload brings back from one log: nothing from a log of headers
// only; a stamped line keeps its stamp in a window that shows stamps and
// loses it in one that does not.
TEST_F(BufferCommandsTest, ReloadedLinesByTheLogsContentAndTheWindowsStamps)
{
    SavedValues saved(main_settings.log_dir);
    const int saved_log = opt(OPT_LOG_CHANNELS), saved_reload = opt(OPT_LOG_RELOAD),
              saved_events = opt(OPT_TIMESTAMP_EVENTS);
    main_settings.log_dir = settings.path() + "stamplogs/";
    std::filesystem::create_directories(main_settings.log_dir);
    opt_set(OPT_LOG_CHANNELS, 1);
    opt_set(OPT_LOG_RELOAD, 1);
    std::string stamp;
    time_stamp_text(stamp, 3);
    ASSERT_FALSE(stamp.empty());
    const std::string headers = "\r\nOturum Başlatıldı: Mon Jan 01 10:00:00 2026\r\n"
                                "Oturum Kapatıldı: Mon Jan 01 11:00:00 2026\r\n";
    const std::string stamped = headers + stamp + " <bob> stamped words\r\n";
    // A query's log opens with its header line stamped like any other line.
    const std::string query_opening = headers + stamp + " Ident Oturumu: bob (irc.test, me) (~b@h)\r\n" +
                                      stamp + " <bob> ışık\r\n";
    // "Oturum Başlatıldı:" and "Oturum Kapatıldı:" in Windows-1254.
    const std::string turkish_headers = "\r\nOturum Ba\xFElat\xFDld\xFD: Mon Jan 01 10:00:00 2026\r\n"
                                        "Ident Oturumu:  #eski\r\n"
                                        "Oturum Kapat\xFDld\xFD: Mon Jan 01 11:00:00 2026\r\n";
    const std::string turkish_page = turkish_headers + "<bob> \xDEule \xE7\xF0\xFD\xFE\xF6\xFC \xDD\xD0\r\n" +
                                     turkish_headers;
    struct Case {
        const char* what;
        std::string name;
        std::string content;
        int shows_stamps;
        std::vector<std::string> lines;
    } const cases[] = {
        // Two sessions without a line: their separators and the one of the
        // session just begun do not come back either.
        {"headers only", "#heads", headers + headers, 0, {}},
        {"stamp kept", "#kept", stamped, 1, {"-", stamp + " <bob> stamped words", "-"}},
        {"stamp dropped", "#dropped", stamped, 0, {"-", "<bob> stamped words", "-"}},
        // Sessions without lines between two with lines: one separator.
        {"empty sessions between", "#between", stamped + headers + headers + stamped, 0,
         {"-", "<bob> stamped words", "-", "<bob> stamped words", "-"}},
        // The stamped header is a header once its stamp is gone; where the
        // stamp stays, so does the line.
        {"stamped header dropped", "#qhead", query_opening, 0, {"-", "<bob> ışık", "-"}},
        {"stamped header kept with its stamp", "#qheadst", query_opening, 1,
         {"-", stamp + " Ident Oturumu: bob (irc.test, me) (~b@h)", stamp + " <bob> ışık", "-"}},
        // A log an older version wrote in the Turkish code page: its header
        // lines go as well; its lines come back in their own bytes.
        {"headers of the Turkish code page", "#eski", turkish_page, 0,
         {"-", "<bob> \xDEule \xE7\xF0\xFD\xFE\xF6\xFC \xDD\xD0", "-"}},
        {"headers of the Turkish code page only", "#eskibos", turkish_headers + turkish_headers, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_TIMESTAMP_EVENTS, c.shows_stamps);
        spit(main_settings.log_dir + c.name + ".log", c.content);
        WindowRecord* chan = open(c.name, kWinChannel);
        ASSERT_TRUE(chan);
        ASSERT_EQ(chan->timestamp == 1 || (chan->timestamp == 2 && opt(OPT_TIMESTAMP_EVENTS)),
                  c.shows_stamps != 0);
        EXPECT_EQ(texts(chan), c.lines);
    }
    opt_set(OPT_LOG_CHANNELS, saved_log);
    opt_set(OPT_LOG_RELOAD, saved_reload);
    opt_set(OPT_TIMESTAMP_EVENTS, saved_events);
}

// ---- Find ----

TEST_F(BufferCommandsTest, CtrlFFindsAWordAndScrollsToIt)
{
    color_items_init();  // the program's colours, so that text shows
    color_load();
    WindowRecord* chan = open("#find", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(600, 400);
    top->show();
    window_test_pump();
    win_clear_buffer(chan, 0);
    for (int i = 0; i < 300; ++i) {
        std::string t = "filler line " + std::to_string(i);
        if (i == 40)
            t = "an \x02Needle\x02 in \x03" "04colour";
        if (i == 120)
            t = "another NEEDLE here";
        print_line(chan->hwnd.get(), t, kColorNormalText);
    }
    window_test_pump();
    ASSERT_EQ(chan->scroll_pos, chan->scroll_end);
    win_active = chan->hwnd.get();
    find_text.clear();
    find_text_save_history({});

    chan->editbox.get()->setFocus();
    QTest::keyClick(chan->editbox.get(), Qt::Key_F, Qt::ControlModifier);
    window_test_pump();
    QDialog* dialog = shown_top_level<QDialog>("findText");
    ASSERT_TRUE(dialog);
    // The dialog is of a fixed size: no resize border along its bottom.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_GE(dialog->height(), dialog->sizeHint().height());
    // A second Ctrl+F opens no second dialog.
    QTest::keyClick(chan->editbox.get(), Qt::Key_F, Qt::ControlModifier);
    window_test_pump();
    EXPECT_EQ(shown_top_level<QDialog>("findText"), dialog);

    auto* combo = qobject_cast<QComboBox*>(dlg_item(dialog, 130));
    auto* up = qobject_cast<QPushButton*>(dlg_item(dialog, 135));
    auto* down = qobject_cast<QPushButton*>(dlg_item(dialog, 133));
    ASSERT_TRUE(combo && up && down);
    auto bottom_text = [&] {
        QRect area = chan->text_area.get()->rect();
        std::vector<ShownLine> shown;
        draw_lines_in_view(chan, area, shown);
        return shown.empty() ? std::string() : shown.back().line->text;
    };
    // The painted rows in view, bottom row last, each with how many pixels
    // of its first characters differ from the row's background (taken
    // three quarters across, past every line's text): a marked row is painted with another colour behind
    // its text, so nearly all of them differ.
    auto painted_rows = [&] {
        QRect area = chan->text_area.get()->rect();
        std::vector<ShownLine> shown;
        draw_lines_in_view(chan, area, shown);
        const QImage image = chan->text_area.get()->grab().toImage();
        std::vector<std::pair<std::string, int>> rows;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int top = std::max(shown[i].top, 0);
            const int bottom = std::min(i + 1 < shown.size() ? shown[i + 1].top : image.height(), image.height());
            int count = 0;
            for (int y = top; y < bottom; ++y) {
                const QRgb back = image.pixel(image.width() * 3 / 4, y);
                for (int x = 0; x < 60 && x < image.width(); ++x)
                    count += image.pixel(x, y) != back ? 1 : 0;
            }
            rows.emplace_back(shown[i].line->text, count);
        }
        return rows;
    };
    // The found line, at the bottom, is the one row shown marked.
    auto expect_marked_bottom = [&](const std::string& part) {
        const auto rows = painted_rows();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_NE(rows.back().first.find(part), std::string::npos) << rows.back().first;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i)
            EXPECT_GT(rows.back().second, 2 * rows[i].second) << rows[i].first;
    };
    combo->setEditText("needle");
    QTest::mouseClick(up, Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(bottom_text(), "another NEEDLE here");
    EXPECT_LT(chan->scroll_pos, chan->scroll_end);
    expect_marked_bottom("another NEEDLE here");
    // Up again: the older one, codes and case ignored.
    QTest::mouseClick(up, Qt::LeftButton);
    window_test_pump();
    EXPECT_NE(bottom_text().find("Needle"), std::string::npos) << bottom_text();
    expect_marked_bottom("Needle");
    // Nothing older: the view stays, still marked, and the beep sounds.
    const int pos = chan->scroll_pos;
    beeps = 0;
    QTest::mouseClick(up, Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(chan->scroll_pos, pos);
    EXPECT_EQ(beeps, 1);
    expect_marked_bottom("Needle");
    // Down finds the newer one again, and only it is marked; a narrower
    // window cuts the lines again and the mark stays with its line.
    QTest::mouseClick(down, Qt::LeftButton);
    window_test_pump();
    EXPECT_EQ(bottom_text(), "another NEEDLE here");
    expect_marked_bottom("another NEEDLE here");
    top->resize(450, 400);
    window_test_pump();
    int marked = 0;
    for (const StringNode* n = chan->lines; n; n = n->next) {
        int from = 0, to = 0;
        if (find_text_found_span(chan, n, &from, &to)) {
            ++marked;
            EXPECT_NE(n->text.find("NEEDLE"), std::string::npos) << n->text;
        }
    }
    EXPECT_EQ(marked, 1);

    // The text is in the history when the dialog closes.
    dialog->reject();
    window_test_pump();
    EXPECT_EQ(find_text_load_history(), std::vector<std::string>{"needle"});
}

// A printed line the window wraps is searched as one line: a text the wrap
// parted is found, and a word in two of its parts finds the line once.
TEST_F(BufferCommandsTest, FindTextSearchesAWrappedLineWhole)
{
    WindowRecord* chan = open("#sarma", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(420, 300);
    top->show();
    window_test_pump();
    win_clear_buffer(chan, 0);
    win_active = chan->hwnd.get();
    std::string long_line = "needle";
    for (int i = 0; i < 40; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, " \xC4\xB1l\xC4\xB1k%02d", i);  // ılık00 ...
        long_line += word;
    }
    long_line += " needle son";
    print_line(chan->hwnd.get(), "older needle line", kColorNormalText);
    for (int i = 0; i < 30; ++i)
        print_line(chan->hwnd.get(), "filler " + std::to_string(i), kColorNormalText);
    print_line(chan->hwnd.get(), long_line, kColorNormalText);
    for (int i = 0; i < 30; ++i)
        print_line(chan->hwnd.get(), "after " + std::to_string(i), kColorNormalText);
    window_test_pump();
    win_cut_lines_for_view(chan);

    // The long line's parts, by index, and the word that opens its second part.
    std::vector<int> parts;
    std::string second;
    int index = 0;
    int serial = -1;
    for (const StringNode* n = chan->lines; n; n = n->next, ++index) {
        if (serial < 0 && n->text.rfind("needle \xC4\xB1l\xC4\xB1k00", 0) == 0)
            serial = n->serial;
        if (n->serial != serial)
            continue;
        if (parts.size() == 1) {
            const std::size_t at = n->text.find_first_not_of(' ');
            ASSERT_NE(at, std::string::npos);
            second = n->text.substr(at, n->text.find(' ', at) - at);
        }
        parts.push_back(index);
    }
    ASSERT_GE(parts.size(), 3u) << "the line must wrap";
    ASSERT_EQ(second.size(), std::string("\xC4\xB1l\xC4\xB1k00").size()) << second;
    const int number = std::stoi(second.substr(second.size() - 2));
    ASSERT_GE(number, 1);
    // "ILIKnn ILIKmm": the word before the wrap and the one after, in
    // capitals (I for ı), so that only the joined line holds the text.
    char needle[40];
    std::snprintf(needle, sizeof needle, "ILIK%02d ILIK%02d", number - 1, number);

    auto marked_parts = [&] {
        std::vector<int> out;
        int i = 0;
        for (const StringNode* n = chan->lines; n; n = n->next, ++i) {
            int from = 0, to = 0;
            if (find_text_found_span(chan, n, &from, &to))
                out.push_back(i);
        }
        return out;
    };
    struct Step {
        int from;             // the bottom line before the search: -1 where the last left it, -2 the end
        const char* text;
        int direction;
        int found;
        const char* bottom;   // part of the bottom line's text; "long" for the wrapped line's
                              // last part, "first" for its first
    };
    const Step steps[] = {
        {-2, needle, kFindUp, 1, "long"},
        {-1, "needle", kFindUp, 1, "older needle line"},   // the long line once, then the older one
        {-1, "needle", kFindDown, 1, "long"},
        {-1, "needle", kFindDown, 0, "long"},              // nothing newer: the view stays
        {-1, "needle", kFindUp, 1, "older needle line"},
        // The view shows only the long line's first part: the text in its
        // parts below the view is found, and the line shown whole.
        {parts[0], "needle son", kFindDown, 1, "long"},
        {parts[0], "NEEDLE ILIK00", kFindDown, 0, "first"},   // only in the part in view
        {parts[0], "needle ILIK00", kFindUp, 0, "first"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + (step.direction == kFindUp ? " up" : " down"));
        if (step.from != -1) {
            chan->scroll_pos = step.from == -2 ? chan->scroll_end : step.from;
            win_update_vscroll(chan);
        }
        find_text = step.text;
        EXPECT_EQ(find_text_step(step.direction, chan), step.found);
        const StringNode* bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
        ASSERT_TRUE(bottom);
        if (std::string(step.bottom) == "first") {
            EXPECT_EQ(chan->scroll_pos, parts[0]);
        } else if (std::string(step.bottom) == "long") {
            EXPECT_EQ(chan->scroll_pos, parts.back());
            EXPECT_EQ(marked_parts(), parts);
        } else {
            EXPECT_NE(bottom->text.find(step.bottom), std::string::npos) << bottom->text;
            EXPECT_EQ(marked_parts().size(), 1u);
        }
    }
    find_text.clear();
}

// A peer's line in a legacy code page is found by the text the window shows
// for it: in a window set to Turkish the Latin-5 bytes of "Işık" read as
// those letters, in one of the default set as the Western letters "Iþýk".
TEST_F(BufferCommandsTest, FindTextSearchesLegacyLinesAsTheWindowShowsThem)
{
    WindowRecord* chan = open("#eski", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(600, 400);
    top->show();
    window_test_pump();
    win_active = chan->hwnd.get();
    struct Case {
        int charset;
        const char* text;
        int found;
        bool typed;   // with /findtext in the window's editbox, which gives its code page's bytes
    };
    const Case cases[] = {
        {162, "\xC4\xB1\xC5\x9F\xC4\xB1k", 1, false},           // "ışık"
        {162, "I\xC5\x9EIK", 1, false},                           // "IŞIK"
        {162, "\xC3\xBE", 0, false},                                // "þ": not what the window shows
        {1, "\xC4\xB1\xC5\x9F\xC4\xB1k", 0, false},
        {1, "I\xC3\x9E\xC3\x9DK", 1, false},                        // "IÞÝK"
        {162, "dolgu 3", 1, false},                                 // plain text as before
        {162, "\xC4\xB1\xC5\x9F\xC4\xB1k", 1, true},
        {162, "\xC4\xB0stanbul", 1, true},                          // "İstanbul"
        {162, "\xC3\xBE", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.charset) + " " + c.text + (c.typed ? " typed" : ""));
        chan->font_charset = c.charset;
        win_clear_buffer(chan, 0);
        print_line(chan->hwnd.get(), "son: I\xFE\xFDk \xDDstanbul", kColorNormalText);
        for (int i = 0; i < 30; ++i)
            print_line(chan->hwnd.get(), "dolgu " + std::to_string(i), kColorNormalText);
        win_cut_lines_for_view(chan);
        chan->scroll_pos = chan->scroll_end;
        win_update_vscroll(chan);
        if (c.typed) {
            type_line(chan, std::string("/findtext ") + c.text);
            EXPECT_EQ(chan->scroll_pos != chan->scroll_end, c.found != 0);
        } else {
            find_text = c.text;
            EXPECT_EQ(find_text_step(kFindUp, chan), c.found);
        }
        if (c.found && std::string(c.text).rfind("dolgu", 0) != 0) {
            const StringNode* bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
            ASSERT_TRUE(bottom);
            EXPECT_EQ(bottom->text.rfind("son:", 0), 0u) << bottom->text;
        }
    }
    chan->font_charset = 1;
    find_text.clear();
}

// Serials come round again after 9,000 printed lines: a later line that gets
// the found line's serial is not shown as found.
TEST_F(BufferCommandsTest, AFoundLineStaysTheOnlyOneMarkedWhenItsSerialComesRound)
{
    WindowRecord* chan = open("#tur", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(600, 400);
    top->show();
    window_test_pump();
    win_clear_buffer(chan, 0);
    win_active = chan->hwnd.get();
    for (int i = 0; i < 40; ++i)
        print_line(chan->hwnd.get(), i == 5 ? "aranan \xC5\x9F" "ehir satırı" : "dolgu " + std::to_string(i),
                   kColorNormalText);
    find_text = "ARANAN \xC5\x9E" "EH\xC4\xB0R";
    ASSERT_EQ(find_text_step(kFindUp, chan), 1);
    const StringNode* found = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->text.rfind("aranan", 0), 0u) << found->text;
    const int serial = found->serial;
    ASSERT_GT(serial, 1);
    // The next printed line takes the same serial.
    line_serial = serial - 1;
    print_line(chan->hwnd.get(), "yeni gelen satır", kColorNormalText);
    const StringNode* newest = line_from_end(chan, 0);
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->serial, serial);
    auto marked = [&](const StringNode* n) {
        int from = 0, to = 0;
        return find_text_found_span(chan, n, &from, &to);
    };
    EXPECT_EQ(marked(found), 1);
    EXPECT_EQ(marked(newest), 0);
    // A narrower window cuts the lines again; the mark stays with its line.
    top->resize(300, 400);
    window_test_pump();
    win_cut_lines_for_view(chan);
    int count = 0;
    for (const StringNode* n = chan->lines; n; n = n->next)
        if (marked(n)) {
            ++count;
            EXPECT_EQ(n->serial, serial);
            EXPECT_EQ(n->text.find("yeni gelen"), std::string::npos) << n->text;
        }
    EXPECT_GE(count, 1);
    find_text.clear();
}

TEST_F(BufferCommandsTest, FindHistoryKeepsFifteenNewestFirst)
{
    find_text.clear();
    find_text_save_history({});
    // Twenty searches; the eleventh looks for an older text again, in
    // other case.
    for (int i = 0; i < 20; ++i) {
        find_text = i == 10 ? "WORD3" : "word" + std::to_string(i);
        find_text_save_history(find_text_load_history());
    }
    std::vector<std::string> want;
    for (int k = 19; k >= 11; --k)
        want.push_back("word" + std::to_string(k));
    want.push_back("WORD3");
    for (int k = 9; k >= 5; --k)
        want.push_back("word" + std::to_string(k));
    EXPECT_EQ(find_text_load_history(), want);
    // All fifteen keys are read back, not only the first ten.
    std::string fifteenth;
    ini_read("findtext2", "n14", "", fifteenth, 306, main_ini_path);
    EXPECT_EQ(fifteenth, "word5");
    std::string none;
    ini_read("findtext2", "n15", "", none, 306, main_ini_path);
    EXPECT_EQ(none, "");
}

// A search text past 256 bytes, from the dialog or from /findtext, is cut
// to whole characters, and the history keeps that text as it is.
TEST_F(BufferCommandsTest, ALongSearchTextIsCutToWholeCharacters)
{
    WindowRecord* chan = open("#longfind", kWinChannel);
    ASSERT_TRUE(chan);
    win_clear_buffer(chan, 0);
    std::string long_text = "a";
    for (int i = 0; i < 200; ++i)
        long_text += "\xC4\x9F";  // ğ
    print_line(chan->hwnd.get(), "x " + long_text + " y", kColorNormalText);
    for (int i = 0; i < 5; ++i)
        print_line(chan->hwnd.get(), "filler " + std::to_string(i), kColorNormalText);
    window_test_pump();
    win_active = chan->hwnd.get();
    const std::string whole_cut = long_text.substr(0, 255);  // "a" and 127 whole letters
    ASSERT_EQ(utf8_detect(whole_cut), 2);

    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "the command" : "the dialog");
        find_text.clear();
        find_text_save_history({});
        win_cut_lines_for_view(chan);
        chan->scroll_pos = chan->scroll_end;
        if (way == 0) {
            find_text_dialog_open(chan);
            window_test_pump();
            QDialog* dialog = shown_top_level<QDialog>("findText");
            ASSERT_TRUE(dialog);
            auto* combo = qobject_cast<QComboBox*>(dlg_item(dialog, 130));
            auto* up = qobject_cast<QPushButton*>(dlg_item(dialog, 135));
            ASSERT_TRUE(combo && up);
            combo->setEditText(QString::fromStdString(long_text));
            QTest::mouseClick(up, Qt::LeftButton);
            window_test_pump();
            dialog->reject();
            window_test_pump();
        } else {
            type_line(chan, "/findtext " + long_text);
            find_text_save_history({});
        }
        EXPECT_EQ(find_text, whole_cut);
        std::string kept;
        ini_read("findtext2", "n0", "", kept, 1024, main_ini_path);
        EXPECT_EQ(kept, whole_cut);
    }
}

TEST_F(BufferCommandsTest, FindHistoryKeepsATextOnceWhateverItsCase)
{
    // Saved straight: the search text first, then the list without the
    // entries that differ from it or each other only in case.
    find_text = "Foo";
    find_text_save_history({"foo", "bar", "FOO", "Bar", "baz"});
    EXPECT_EQ(find_text_load_history(), (std::vector<std::string>{"Foo", "bar", "baz"}));
    // Turkish letters count as one text whatever their case, as the search
    // itself takes them.
    find_text = "izmir";
    find_text_save_history({"\xC4\xB0ZM\xC4\xB0R", "I\xC4\x9E" "DIR", "\xC4\xB1\xC4\x9F" "d\xC4\xB1r",
                            "\xC5\x9E" "eker", "\xC5\x9E" "EKER", "\xC3\xBC" "z\xC3\xBCm"});
    EXPECT_EQ(find_text_load_history(),
              (std::vector<std::string>{"izmir", "I\xC4\x9E" "DIR", "\xC5\x9E" "eker", "\xC3\xBC" "z\xC3\xBCm"}));

    // Through the dialog: a settings file that holds a text twice in two
    // cases is written back with it once, and again the same.
    WindowRecord* chan = open("#hist", kWinChannel);
    ASSERT_TRUE(chan);
    print_line(chan->hwnd.get(), "one foo line", kColorNormalText);
    window_test_pump();
    win_active = chan->hwnd.get();
    find_text.clear();
    const char* const stored[] = {"Foo", "foo", "bar", "BAR"};
    for (int i = 0; i < 4; ++i)
        ini_write("findtext2", ("n" + std::to_string(i)).c_str(), stored[i], main_ini_path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        chan->editbox.get()->setFocus();
        QTest::keyClick(chan->editbox.get(), Qt::Key_F, Qt::ControlModifier);
        window_test_pump();
        QDialog* dialog = shown_top_level<QDialog>("findText");
        ASSERT_TRUE(dialog);
        dialog->reject();
        window_test_pump();
        EXPECT_EQ(find_text_load_history(), (std::vector<std::string>{"Foo", "bar"}));
    }
    // A search for a text the list holds in another case puts it at the
    // top, once.
    chan->editbox.get()->setFocus();
    QTest::keyClick(chan->editbox.get(), Qt::Key_F, Qt::ControlModifier);
    window_test_pump();
    QDialog* dialog = shown_top_level<QDialog>("findText");
    ASSERT_TRUE(dialog);
    auto* combo = qobject_cast<QComboBox*>(dlg_item(dialog, 130));
    auto* up = qobject_cast<QPushButton*>(dlg_item(dialog, 135));
    ASSERT_TRUE(combo && up);
    combo->setEditText("BAR");
    QTest::mouseClick(up, Qt::LeftButton);
    window_test_pump();
    dialog->reject();
    window_test_pump();
    const std::vector<std::string> history = find_text_load_history();
    ASSERT_EQ(history.size(), 2u) << ::testing::PrintToString(history);
    EXPECT_TRUE(text_equal_nocase(history[0], "bar")) << history[0];
    EXPECT_EQ(history[1], "Foo");
}

// ---- The line marker ----

// The display lines of a window, the marker line shown as "<marker>".
std::vector<std::string> with_marker(const WindowRecord* rec)
{
    std::vector<std::string> out;
    for (const StringNode* n = rec->lines; n; n = n->next)
        out.push_back(line_is_marker(n) ? std::string("<marker>") : n->text);
    return out;
}

TEST_F(ServerTextTest, MarkerMovesAboveTextThatArrivesOutOfView)
{
    marker_settings = MarkerSettings();
    win_clear_buffer(channel, 0);
    marker_set_show_flag(channel, 1);

    // In view: no marker, however much text arrives.
    look_at_channel(true);
    for (int i = 0; i < 5; ++i)
        feed(":peer!u@h PRIVMSG #kest :seen " + std::to_string(i));
    for (const std::string& t : with_marker(channel))
        EXPECT_NE(t, "<marker>");

    // Away: the first new line gets the marker above it; later lines leave it.
    look_at_channel(false);
    feed(":peer!u@h PRIVMSG #kest :new one");
    feed(":peer!u@h PRIVMSG #kest :new two");
    feed(":peer!u@h PRIVMSG #kest :new three");
    std::vector<std::string> lines = with_marker(channel);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<marker>"), 1);
    const auto marker = std::find(lines.begin(), lines.end(), "<marker>");
    ASSERT_NE(marker, lines.end());
    EXPECT_NE((marker + 1)->find("new one"), std::string::npos);

    // Painted in view, it counts as seen; the next line away moves it.
    look_at_channel(true);
    QWidget* top = channel->hwnd.get()->window();
    top->resize(600, 400);
    channel->text_area.get()->grab();
    look_at_channel(false);
    feed(":peer!u@h PRIVMSG #kest :after");
    lines = with_marker(channel);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<marker>"), 1);
    EXPECT_EQ(*(lines.end() - 2), "<marker>");
}

TEST_F(ServerTextTest, MarkerShowSettingReachesTheOpenWindows)
{
    marker_settings = MarkerSettings();
    // Turned off, on, and off again in the line marker dialog: the open
    // channel follows each change at once.
    for (const int show : {0, 1, 1, 0}) {
        SCOPED_TRACE(show);
        win_clear_buffer(channel, 0);
        marker_staging_begin();
        marker_staging()->show = show;
        marker_staging_commit();
        marker_staging_drop();
        EXPECT_EQ(marker_settings.show, show);
        look_at_channel(true);
        feed(":peer!u@h PRIVMSG #kest :seen");
        look_at_channel(false);
        feed(":peer!u@h PRIVMSG #kest :new");
        feed(":peer!u@h PRIVMSG #kest :newer");
        const std::vector<std::string> lines = with_marker(channel);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "<marker>"), show) << ::testing::PrintToString(lines);
    }
    marker_settings = MarkerSettings();
}

TEST_F(ServerTextTest, MarkerPictureFillsItsBand)
{
    using namespace picture_files;
    TempDir pics("kest_marker_");
    const std::string red = pics.path + "red.png";
    ASSERT_TRUE(write_png(red, png_solid(3, 3, qRgb(255, 0, 0), false)));
    // Opaque red on the top row, transparent below.
    GifFrame frame = gif_solid(0, 0, 3, 3, 1);
    frame.pixels[0] = frame.pixels[1] = frame.pixels[2] = 0;
    frame.transparent = 1;
    const std::string clear = pics.path + "clear.gif";
    ASSERT_TRUE(write_gif(clear, 3, 3, {qRgb(255, 0, 0), qRgb(0, 255, 0)}, 0, {frame}));
    const std::string junk = pics.path + "junk.png";
    spit(junk, "no picture here");
    const std::string tif = pics.path + "red.tif";
    std::filesystem::copy_file(red, tif);

    const QRgb background = draw_palette_colour(color_resolve(kColorBackground)).rgb();
    struct Case {
        std::string file;
        QRgb band_top, band_below;  // the band's first row and the rows under it
    };
    marker_settings = MarkerSettings();
    marker_settings.colour = 2;
    const QRgb plain = draw_palette_colour(2).rgb();
    const Case cases[] = {
        {red, qRgb(255, 0, 0), qRgb(255, 0, 0)},
        {clear, qRgb(255, 0, 0), background},
        {junk, plain, plain},
        {tif, plain, plain},
        {"", plain, plain},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            ini_write("marker", "picture", c.file.c_str(), main_ini_path);
            ini_write("marker", "size", "3", main_ini_path);
            ini_write("marker", "colour", "2", main_ini_path);
            marker_load();
            QImage scratch(30, 11, QImage::Format_RGB32);
            scratch.fill(qRgb(1, 2, 3));
            {
                QPainter p(&scratch);
                marker_draw(channel, p, QRect(0, 0, 30, 11), 0);
            }
            // The band: rows 4 to 6 of the 11.
            EXPECT_EQ(scratch.pixel(10, 4), c.band_top);
            EXPECT_EQ(scratch.pixel(10, 5), c.band_below);
            EXPECT_EQ(scratch.pixel(10, 1), background) << "outside the band";
        }
    ini_write("marker", "picture", "", main_ini_path);
    marker_settings = MarkerSettings();
}

TEST_F(ServerTextTest, MarkerBetweenSeparatorsTakesOneWithIt)
{
    marker_settings = MarkerSettings();
    win_clear_buffer(channel, 0);
    marker_set_show_flag(channel, 1);
    // a, -, <marker>, -, b
    for (const char* t : {"a", "-", "", "-", "b"}) {
        channel->lines = strlist_append(channel->lines, t, 0);
        StringNode* last = channel->lines->prev;
        last->serial = ++line_serial;
        if (!*t) {
            line_set_prefix(last, 2);
            channel->marker_line = last;
        }
        ++channel->line_count;
    }
    // Seen by painting in view, then a line arrives out of view.
    look_at_channel(true);
    QImage scratch(10, 10, QImage::Format_RGB32);
    {
        QPainter p(&scratch);
        marker_draw(channel, p, QRect(0, 0, 10, 10), 0);
    }
    look_at_channel(false);
    print_line(channel->hwnd.get(), "c", kColorNormalText);
    EXPECT_EQ(with_marker(channel), (std::vector<std::string>{"a", "-", "b", "<marker>", "c"}));
    EXPECT_EQ(channel->line_count, 5);
}

TEST_F(ServerTextTest, MarkerSettingsClampAndDrawWhatWasLoaded)
{
    struct Case {
        const char* size;
        const char* colour;
        const char* method;
        const char* show;
        int want_size, want_colour, want_method, want_show;
    } const cases[] = {
        {"0", "16", "5", "On", 1, 15, 0, 1},
        {"20", "0", "1", "off", 20, 0, 1, 0},
        {"21", "-1", "0", "yes", 1, 15, 0, 0},
        {"4", "4", "1", "on", 4, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ini_write("marker", "size", c.size, main_ini_path);
        ini_write("marker", "colour", c.colour, main_ini_path);
        ini_write("marker", "method", c.method, main_ini_path);
        ini_write("marker", "show", c.show, main_ini_path);
        marker_load();
        EXPECT_EQ(marker_settings.size, c.want_size);
        EXPECT_EQ(marker_settings.colour, c.want_colour);
        EXPECT_EQ(marker_settings.method, c.want_method);
        EXPECT_EQ(marker_settings.show, c.want_show);
    }
    // The last case is drawn as loaded: a band of palette colour 4, four
    // pixels high, centred in its row.
    QImage image(40, 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        marker_draw(channel, p, QRect(0, 0, 40, 16), 0);
    }
    const QColor band = draw_palette_colour(4);
    int rows = 0;
    for (int y = 0; y < 16; ++y)
        rows += QColor(image.pixel(20, y)) == band ? 1 : 0;
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(QColor(image.pixel(20, 0)), draw_palette_colour(color_resolve(kColorBackground)));
    marker_settings = MarkerSettings();
}

TEST_F(ServerTextTest, CtrlLJumpsToTheMarkerAndBack)
{
    marker_settings = MarkerSettings();
    QWidget* top = channel->hwnd.get()->window();
    top->resize(600, 300);
    window_test_pump();
    win_clear_buffer(channel, 0);
    marker_set_show_flag(channel, 1);
    look_at_channel(true);
    for (int i = 0; i < 50; ++i)
        print_line(channel->hwnd.get(), "old " + std::to_string(i), kColorNormalText);
    look_at_channel(false);
    for (int i = 0; i < 200; ++i)
        print_line(channel->hwnd.get(), "new " + std::to_string(i), kColorNormalText);
    window_test_pump();
    ASSERT_TRUE(channel->marker_line);
    const int end = channel->scroll_end;
    ASSERT_EQ(channel->scroll_pos, end);

    press(channel, Qt::Key_L, Qt::ControlModifier);
    EXPECT_LT(channel->scroll_pos, end);
    // The marker is in view now.
    std::vector<ShownLine> shown;
    draw_lines_in_view(channel, channel->text_area.get()->rect(), shown);
    bool visible = false;
    for (const ShownLine& l : shown)
        visible = visible || l.line == channel->marker_line;
    EXPECT_TRUE(visible);
    // Again: back to where the view was.
    press(channel, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(channel->scroll_pos, end);
}

// ---- The colours dialog ----

// The middle of swatch i of the swatch area (two rows of eight).
QPoint swatch_point(QWidget* area, int i)
{
    const int w = area->width() / 8 - 2, h = area->height() / 2 - 2;
    const int x = (i % 8) * (w + 3), y = i < 8 ? 0 : area->height() / 2 + 2;
    return QPoint(x + w / 2, y + h / 2);
}

TEST_F(ServerTextTest, ColoursDialogEditsTheSchemeAndOnlyOkKeepsIt)
{
    color_items_init();
    color_load();
    const int normal = color_item_number(kColorNormalText);
    const int before = color_items[normal].current;
    const int wanted = before == 4 ? 5 : 4;
    std::string theme_before;
    ini_read("text", "theme", "", theme_before, 306, main_ini_path);

    for (int confirm : {0, 1}) {
        SCOPED_TRACE(confirm);
        press(channel, Qt::Key_K, Qt::AltModifier);
        QDialog* dialog = shown_top_level<QDialog>("colours");
        ASSERT_TRUE(dialog);
        // Alt+K again while it is open opens no second one.
        press(channel, Qt::Key_K, Qt::AltModifier);
        EXPECT_EQ(shown_top_level<QDialog>("colours"), dialog);
        dialog->resize(600, 500);
        window_test_pump();
        auto* items = qobject_cast<QComboBox*>(dlg_item(dialog, 143));
        QWidget* swatches = dlg_item(dialog, 145);
        ASSERT_TRUE(items && swatches);
        items->setCurrentIndex(normal);
        QTest::mouseClick(swatches, Qt::LeftButton, Qt::NoModifier, swatch_point(swatches, wanted));
        window_test_pump();
        EXPECT_EQ(color_items[normal].edited, wanted);
        EXPECT_EQ(color_items[normal].current, before) << "nothing applies before OK";
        auto* button = qobject_cast<QPushButton*>(dlg_item(dialog, confirm ? 1 : 2));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        window_test_pump();
        EXPECT_EQ(shown_top_level<QDialog>("colours"), nullptr);
        EXPECT_EQ(color_items[normal].current, confirm ? wanted : before);
    }
    // Saved: loaded again, the same colours.
    const Palette palette = color_palette_current;
    color_items[normal].current = before;
    color_load();
    EXPECT_EQ(color_items[normal].current, wanted);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(color_palette_current.rgb[i], palette.rgb[i]) << i;
    // The window's text is painted in the new colour.
    print_line(channel->hwnd.get(), "now in the new colour", kColorNormalText);
    QImage image = channel->text_area.get()->grab().toImage();
    int pixels = 0;
    const QColor want = draw_palette_colour(wanted);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels += QColor(image.pixel(x, y)) == want ? 1 : 0;
    EXPECT_GT(pixels, 10);
}

// A channel opened after the list colours changed shows its nick list in
// them, as the channels already open do; a later change reaches both.
TEST_F(ServerTextTest, NickListsOpenedLaterTakeTheListboxColours)
{
    color_items_init();
    color_load();
    const int list_item = color_item_number(kColorListbox);
    const int text_item = color_item_number(kColorListboxText);
    auto count_pixels = [](QWidget* w, const QColor& want) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == want ? 1 : 0;
        return n;
    };
    int round = 0;
    for (const auto& [back, text] : {std::pair{2, 8}, std::pair{12, 0}}) {
        SCOPED_TRACE(round);
        type_in(channel, "/color listbox " + std::to_string(back));
        type_in(channel, "/color \"listbox text\" " + std::to_string(text));
        ASSERT_EQ(color_items[list_item].current, back);
        ASSERT_EQ(color_items[text_item].current, text);
        const std::string name = "#later" + std::to_string(round++);
        feed(":me!u@h JOIN :" + name);
        feed(":irc.test 353 me = " + name + " :me bob");
        feed(":irc.test 366 me " + name + " :End of /NAMES list.");
        WindowRecord* later = win_find_channel(name, conn);
        ASSERT_TRUE(later);
        for (WindowRecord* rec : {channel, later}) {
            ListBox* list = rec->listbox.get();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->palette().color(QPalette::Base), draw_palette_colour(back)) << rec->name;
            EXPECT_EQ(list->palette().color(QPalette::Text), draw_palette_colour(text)) << rec->name;
            list->resize(120, 200);
            list->show();
            window_test_pump();
            EXPECT_GT(count_pixels(list, draw_palette_colour(back)), 1000) << rec->name;
        }
    }
}

// "Yeni" asks for a name; a name the list already has (case ignored) is
// told, and the question stays open with the typed name and the caret at
// its end, so that the user only edits it; a new name then makes the scheme.
// The colours dialog and its question for a new scheme's name keep the
// size their controls ask for: the window frame leaves no resize border
// along their bottom. The question is asked twice, both times fixed.
TEST_F(ServerTextTest, ColoursDialogAndItsNameQuestionAreOfAFixedSize)
{
    color_items_init();
    color_load();
    color_dialog_open(channel->hwnd.get()->window());
    QDialog* colours = shown_top_level<QDialog>("colours");
    ASSERT_TRUE(colours);
    window_test_pump();
    EXPECT_EQ(colours->minimumSize(), colours->maximumSize());
    EXPECT_GE(colours->height(), colours->sizeHint().height());
    auto* add = qobject_cast<QPushButton*>(dlg_item(colours, 141));
    ASSERT_TRUE(add);
    for (int round = 0; round < 2; ++round) {
        bool seen = false;
        QSize min, max;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!ask || !ask->isVisible())
                return;
            seen = true;
            min = ask->minimumSize();
            max = ask->maximumSize();
            ask->reject();
        });
        answer.start();
        QTest::mouseClick(add, Qt::LeftButton);
        answer.stop();
        EXPECT_TRUE(seen) << round;
        EXPECT_EQ(min, max) << round;
    }
    colours->reject();
    window_test_pump();
}

// The colours dialog has its Help button beside OK and Cancel: it opens the
// help at the dialog's topic and leaves the dialog open, each time it is
// pressed.
TEST_F(ServerTextTest, ColoursDialogHelpButtonOpensItsTopic)
{
    static std::vector<std::string> opened;
    opened.clear();
    auto saved_open = desktop_open_hook;
    auto saved_message = message_dialog_hook;
    desktop_open_hook = [](const std::string& target) {
        opened.push_back(target);
        return 1;
    };
    message_dialog_hook = [](const std::string&, const std::string&) { opened.push_back("missing"); };
    help_open(std::string(), std::string(), 110);
    const std::vector<std::string> topic = opened;
    opened.clear();
    ASSERT_FALSE(topic.empty());

    color_items_init();
    color_load();
    color_dialog_open(channel->hwnd.get()->window());
    QDialog* colours = shown_top_level<QDialog>("colours");
    ASSERT_TRUE(colours);
    auto* help = qobject_cast<QPushButton*>(dlg_item(colours, 9));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->text(), QString::fromUtf8("Yardım"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(help, Qt::LeftButton);
        window_test_pump();
        EXPECT_EQ(opened, topic);
        opened.clear();
        EXPECT_EQ(shown_top_level<QDialog>("colours"), colours);
    }
    colours->reject();
    window_test_pump();
    desktop_open_hook = saved_open;
    message_dialog_hook = saved_message;
}

TEST_F(ServerTextTest, ColoursDialogAsksAgainForANameAlreadyTaken)
{
    color_items_init();
    color_load();
    color_dialog_open(channel->hwnd.get()->window());
    QDialog* colours = shown_top_level<QDialog>("colours");
    ASSERT_TRUE(colours);
    auto names = [colours] {
        std::vector<std::string> out;
        auto* box = qobject_cast<QComboBox*>(dlg_item(colours, 140));
        for (int i = 0; box && i < box->count(); ++i)
            out.push_back(box->itemText(i).toStdString());
        return out;
    };
    ASSERT_EQ(color_dialog_new_scheme("Benim"), 1);
    const std::size_t count = names().size();
    // The answers, one per modal window that comes up, in order.
    int asked = 0, told = 0;
    QString second_text;
    int second_caret = -1;
    QString told_title;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || top == colours || !top->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            ++told;
            told_title = box->windowTitle();
            box->accept();
            return;
        }
        auto* ask = qobject_cast<QInputDialog*>(top);
        if (!ask)
            return;
        auto* edit = ask->findChild<QLineEdit*>();
        ++asked;
        if (asked == 1) {
            ask->setTextValue(QStringLiteral("benim"));
            ask->accept();
        } else if (asked == 2) {
            // Shown with its text, nothing selected, the caret at the end.
            QApplication::processEvents();
            second_text = ask->textValue();
            second_caret = edit && !edit->hasSelectedText() ? edit->cursorPosition() : -1;
            ask->setTextValue(QStringLiteral("Benim iki"));
            ask->accept();
        } else {
            ask->reject();
        }
    });
    answer.start();
    auto* add = qobject_cast<QPushButton*>(dlg_item(colours, 141));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    answer.stop();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(told_title, QString::fromUtf8("Tasarı Ekleme"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(second_text, QStringLiteral("benim"));
    EXPECT_EQ(second_caret, 5);
    const std::vector<std::string> after = names();
    EXPECT_EQ(after.size(), count + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), "Benim iki"), after.end());
    colours->reject();
    window_test_pump();
}

TEST_F(ServerTextTest, ColoursDialogNewDeleteAndResetWorkOnTheCopy)
{
    color_items_init();
    color_load();
    const std::vector<std::string> before = [] {
        std::vector<std::string> names;
        for (StringNode* n = color_schemes; n; n = n->next)
            names.push_back(n->text.substr(0, n->text.find(',')));
        return names;
    }();
    color_dialog_open(channel->hwnd.get()->window());
    ASSERT_TRUE(shown_top_level<QDialog>("colours"));
    // The schemes the dialog offers: its working copy.
    auto names = [] {
        std::vector<std::string> out;
        auto* box = qobject_cast<QComboBox*>(dlg_item(shown_top_level<QDialog>("colours"), 140));
        for (int i = 0; box && i < box->count(); ++i)
            out.push_back(box->itemText(i).toStdString());
        return out;
    };
    EXPECT_EQ(color_dialog_new_scheme("  My   Own , rest"), 1);
    std::vector<std::string> with = names();
    EXPECT_NE(std::find(with.begin(), with.end(), "My Own"), with.end());
    // A name already there is refused.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            if (box != shown_top_level<QDialog>("colours"))
                box->close();
    });
    EXPECT_EQ(color_dialog_new_scheme("my own"), -1);
    EXPECT_EQ(names().size(), with.size());
    color_dialog_delete_scheme();
    with = names();
    EXPECT_EQ(std::find(with.begin(), with.end(), "My Own"), with.end());
    // Reset: the defaults in the edited column.
    color_dialog_select_item(3);
    color_dialog_set_index(9);
    EXPECT_EQ(color_items[3].edited, 9);
    color_dialog_reset();
    EXPECT_EQ(color_items[3].edited, color_items[3].default_index);
    // Cancel: the program's list is as it was.
    shown_top_level<QDialog>("colours")->reject();
    window_test_pump();
    std::vector<std::string> after;
    for (StringNode* n = color_schemes; n; n = n->next)
        after.push_back(n->text.substr(0, n->text.find(',')));
    EXPECT_EQ(after, before);
}

// Deleting every scheme in the dialog, one press after another, leaves one
// scheme under the default name; pressed again, still that one.
TEST_F(ServerTextTest, ColoursDialogDeletingTheLastSchemeLeavesTheDefaultOne)
{
    color_items_init();
    color_load();
    color_dialog_open(channel->hwnd.get()->window());
    QDialog* dialog = shown_top_level<QDialog>("colours");
    ASSERT_TRUE(dialog);
    auto* box = qobject_cast<QComboBox*>(dlg_item(dialog, 140));
    auto* del = qobject_cast<QPushButton*>(dlg_item(dialog, 142));
    ASSERT_TRUE(box && del);
    const int count = box->count();
    ASSERT_GE(count, 2);
    for (int i = 0; i < count + 1; ++i)
        QTest::mouseClick(del, Qt::LeftButton);
    window_test_pump();
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0).toStdString(), color_default_scheme_name());
    EXPECT_EQ(box->currentIndex(), 0);
    for (int i = 0; i < kColorItemCount; ++i)
        EXPECT_EQ(color_items[i].edited, color_items[i].default_index) << i;
    dialog->reject();
    window_test_pump();
}

TEST_F(ServerTextTest, ColoursDialogOpensFromTheFrameMenuCommandOnce)
{
    QWidget* frame = win_frame_handle();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame_on_command(frame, 133, 0), 1);
    QDialog* dialog = shown_top_level<QDialog>("colours");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), frame);
    EXPECT_EQ(beeps, 0);
    // The command again while it is open: one beep, still one dialog.
    EXPECT_EQ(frame_on_command(frame, 133, 0), 1);
    EXPECT_EQ(shown_top_level<QDialog>("colours"), dialog);
    EXPECT_EQ(beeps, 1);
    // Escape closes it like Cancel; the command opens it anew afterwards.
    QTest::keyClick(dialog, Qt::Key_Escape);
    window_test_pump();
    EXPECT_EQ(shown_top_level<QDialog>("colours"), nullptr);
    EXPECT_EQ(frame_on_command(frame, 133, 0), 1);
    ASSERT_TRUE(shown_top_level<QDialog>("colours"));
    EXPECT_EQ(beeps, 1);
    shown_top_level<QDialog>("colours")->reject();
    window_test_pump();
}

TEST_F(ServerTextTest, SchemesPopupListsAndChoosesSchemes)
{
    color_items_init();
    color_load();
    auto checked_names = [](QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions())
            if (a->isChecked())
                out.push_back(a->text().toStdString());
        return out;
    };
    auto action_named = [](QMenu& menu, const char* name) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QString::fromUtf8(name))
                return a;
        return nullptr;
    };
    {
        QMenu menu;
        menu_build_schemes_popup(&menu);
        ASSERT_EQ(menu.actions().size(), 5);
        EXPECT_EQ(checked_names(menu), (std::vector<std::string>{"Kest Classic"}));
        QAction* mono = action_named(menu, "Monochrome State");
        ASSERT_TRUE(mono);
        // Chosen twice: the same result.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(menu_scheme_command(mono->data().toInt()), 1);
            EXPECT_EQ(color_items[0].current, 1);
            EXPECT_EQ(color_items[1].current, 15);
            std::string theme;
            ini_read("text", "theme", "", theme, 306, main_ini_path);
            EXPECT_EQ(theme, "Monochrome State");
        }
    }
    {
        QMenu menu;
        menu_build_schemes_popup(&menu);
        EXPECT_EQ(checked_names(menu), (std::vector<std::string>{"Monochrome State"}));
    }
    // Ids that are no scheme change nothing.
    EXPECT_EQ(menu_scheme_command(7019), 1);
    EXPECT_EQ(menu_scheme_command(6998), 0);
    EXPECT_EQ(color_items[1].current, 15);

    // More than twenty: twenty names, then the way to the dialog.
    for (int i = 0; i < 20; ++i) {
        StringNode* extra = color_scheme_text("Zz extra " + std::to_string(i), 1);
        ASSERT_TRUE(extra);
        color_schemes = strlist_splice(color_schemes, nullptr, extra);
    }
    {
        QMenu menu;
        menu_build_schemes_popup(&menu);
        ASSERT_EQ(menu.actions().size(), 21);
        QAction* more = menu.actions().back();
        EXPECT_EQ(more->text(), QString::fromUtf8("Daha Çok..."));
        EXPECT_EQ(menu_scheme_command(more->data().toInt()), 1);
        ASSERT_TRUE(shown_top_level<QDialog>("colours"));
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(menu_scheme_command(more->data().toInt()), 1);
        EXPECT_EQ(beeps, 1);
        shown_top_level<QDialog>("colours")->reject();
        window_test_pump();
    }
    // None at all: one greyed entry.
    strlist_free(&color_schemes);
    {
        QMenu menu;
        menu_build_schemes_popup(&menu);
        ASSERT_EQ(menu.actions().size(), 1);
        EXPECT_EQ(menu.actions()[0]->text(), QString::fromUtf8("HiçBiri"));
        EXPECT_FALSE(menu.actions()[0]->isEnabled());
    }
    color_load();
}

// ---- Saving a window's buffer ----

TEST_F(ServerTextTest, SaveBufferAppendsTheLinesToAChosenFile)
{
    const std::string folder = settings.dir.path + "saved";
    std::filesystem::create_directories(folder);
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    for (const char* text : {"first line", "second \x02" "bold\x02 line", "third line"})
        print_line(channel->hwnd.get(), text, kColorNormalText);
    // Answers the file dialog with a name typed into its name box, or
    // cancels it; whether one showed.
    auto answer = [](const std::string& name) {
        auto shown = std::make_shared<bool>(false);
        QTimer::singleShot(0, [name, shown] {
            auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!fd)
                return;
            *shown = true;
            EXPECT_EQ(fd->windowTitle(), QString::fromUtf8("Farklı Kaydet"));
            if (name.empty()) {
                fd->reject();
                return;
            }
            auto* box = fd->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(box);
            box->setText(QString::fromStdString(name));
            static_cast<QDialog*>(fd)->accept();
        });
        return shown;
    };
    const std::string path = folder + "/kestbuf.log";
    // Saved twice under a name without an extension: ".log" is added and
    // the second save goes after the first.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto shown = answer(folder + "/kestbuf");
        win_save_buffer(channel);
        window_test_pump();
        EXPECT_TRUE(*shown);
        std::ifstream in(path);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int heads = 0, ends = 0;
        for (std::size_t at = 0; (at = all.find("\nBaşlatılan #kest Tampon: ", at)) != std::string::npos; ++at)
            ++heads;
        for (std::size_t at = 0; (at = all.find("#kest Tampon Sonu  ", at)) != std::string::npos; ++at)
            ++ends;
        EXPECT_EQ(heads, round);
        EXPECT_EQ(ends, round);
        const std::size_t one = all.rfind("first line\n");
        const std::size_t two = all.rfind("second \x02" "bold\x02 line\n");
        const std::size_t three = all.rfind("third line\n");
        ASSERT_NE(one, std::string::npos) << all;
        EXPECT_LT(one, two);
        EXPECT_LT(two, three);
        EXPECT_EQ(all.find("\n\n\n"), std::string::npos) << "no marker line is written";
        EXPECT_TRUE(newest_with(status, "* #kest Dosyası '" + path + "' 'ne kaydedildi."));
    }
    // Cancelled: nothing written, nothing said.
    const auto size = std::filesystem::file_size(path);
    const std::size_t status_lines = texts_of(status).size();
    auto shown = answer("");
    win_save_buffer(channel);
    window_test_pump();
    EXPECT_TRUE(*shown);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(texts_of(status).size(), status_lines);
    // A file that cannot be written is reported.
    EXPECT_EQ(win_save_buffer_to(channel, folder), 0);
    EXPECT_TRUE(newest_with(status, "* '" + folder + "' Dosyasını kaydetmede hata oluştu."));
    // A disk that fills during the save leaves the file as it was, twice over.
    {
        const std::string before = slurp(path);
        FileSizeLimit full(before.size() + 20);
        ASSERT_TRUE(full.ok());
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(win_save_buffer_to(channel, path), 0);
            EXPECT_TRUE(newest_with(status, "* '" + path + "' Dosyasını kaydetmede hata oluştu."));
            EXPECT_EQ(slurp(path), before);
        }
    }
    // A window without lines only beeps.
    WindowRecord* empty = open("#empty", kWinChannel);
    ASSERT_TRUE(empty);
    wl_text_delete(empty, 1, -1);
    beeps = 0;
    auto none = answer("");
    win_save_buffer(empty);
    window_test_pump();
    EXPECT_FALSE(*none);
    EXPECT_EQ(beeps, 1);
}

// A line the window wraps into several display lines is saved as the one
// line that was said, however narrow the window; the lines around it stay
// lines of their own.
TEST_F(ServerTextTest, SaveBufferKeepsAWrappedLineWhole)
{
    QWidget* top = channel->hwnd.get()->window();
    top->resize(360, 300);
    top->show();
    window_test_pump();
    win_clear_buffer(channel, 0);
    std::string long_line = "baş";
    for (int i = 0; i < 40; ++i)
        long_line += " \xC4\xB1l\xC4\xB1k" + std::to_string(i);  // ılık0 ...
    long_line += " son";
    print_line(channel->hwnd.get(), "önce", kColorNormalText);
    print_line(channel->hwnd.get(), long_line, kColorNormalText);
    print_line(channel->hwnd.get(), "sonra", kColorNormalText);
    window_test_pump();
    win_cut_lines_for_view(channel);
    int parts = 0;
    for (const StringNode* n = channel->lines; n; n = n->next)
        parts += n->text.find("son") != std::string::npos || n->text.find("\xC4\xB1l\xC4\xB1k") != std::string::npos;
    ASSERT_GT(parts, 1) << "the window wraps the long line";

    const std::string path = settings.dir.path + "wrapped.log";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(win_save_buffer_to(channel, path), 1);
        const std::string all = slurp(path);
        std::size_t whole = 0;
        for (std::size_t at = 0; (at = all.find("\nönce\n" + long_line + "\nsonra\n", at)) != std::string::npos; ++at)
            ++whole;
        EXPECT_EQ(whole, static_cast<std::size_t>(round)) << all;
    }
}

// The Buffer submenu's "Farklı Kaydet..." of the window's system menu asks
// for a file and saves the buffer there; it opens nothing, not even the
// window's log.
TEST_F(ServerTextTest, TheBufferMenusSaveAsSavesTheBuffer)
{
    const std::string path = settings.dir.path + "menu-saved.log";
    print_line(channel->hwnd.get(), "said before the save", kColorNormalText);
    std::vector<std::string> opened;
    static std::vector<std::string>* opened_at = nullptr;
    opened_at = &opened;
    desktop_open_hook = [](const std::string& target) {
        opened_at->push_back(target);
        return 1;
    };
    QMenu* menu = win_system_menu(channel);
    ASSERT_TRUE(menu);
    QAction* save_as = nullptr;
    for (QAction* entry : menu->actions())
        if (QMenu* sub = entry->menu())
            for (QAction* a : sub->actions())
                if (win_sysmenu_action_id(a) == 253)
                    save_as = a;
    ASSERT_TRUE(save_as);
    EXPECT_EQ(save_as->text(), QString::fromUtf8("&Farklı Kaydet..."));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto asked = std::make_shared<QString>();
        when_modal([path, asked](QWidget* modal) {
            auto* fd = qobject_cast<QFileDialog*>(modal);
            if (!fd) {
                modal->close();
                return;
            }
            *asked = fd->windowTitle();
            auto* box = fd->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(box);
            box->setText(QString::fromStdString(path));
            static_cast<QDialog*>(fd)->accept();
        });
        menu_sys_command(channel->hwnd.get(), win_sysmenu_action_id(save_as));
        window_test_pump();
        EXPECT_EQ(*asked, QString::fromUtf8("Farklı Kaydet"));
        std::ifstream in(path);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int saves = 0;
        for (std::size_t at = 0; (at = all.find("#kest Tampon Sonu  ", at)) != std::string::npos; ++at)
            ++saves;
        EXPECT_EQ(saves, round);
        EXPECT_NE(all.find("said before the save\n"), std::string::npos) << all;
    }
    EXPECT_TRUE(opened.empty()) << opened.front();
    opened_at = nullptr;
}

// ---- Script questions about text ----

// Runs the alias "show" from the status window's editbox; what its "rec"
// commands were given.
std::vector<std::string> run_show(WindowRecord* status, const std::string& body)
{
    recorded.clear();
    alias_clear_all();
    alias_add("show " + body);
    QWidget* box = status->editbox.get();
    edit_replace(box, 0, kEditEnd, "/show");
    QTest::keyClick(box, Qt::Key_Return);
    window_test_pump();
    return recorded;
}

TEST_F(ServerTextTest, Ansi2kestTurnsTerminalSequencesIntoCodes)
{
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    struct Case {
        const char* what;
        std::string ansi;
        std::string codes;
    } const cases[] = {
        {"bright then red", "\x1b[1;31mred", "\x03" "13red"},
        {"red then bright", "\x1b[31;1mred", "\x03" "13red"},
        {"background then foreground: one code", "\x1b[44;33mx", "\x03" "08,02x"},
        {"foreground then background: two codes", "\x1b[33;44mx", "\x03" "08\x03" "99,02x"},
        {"screen sequences vanish", "a\x1b[2Jb\x1b[1;1Hc", "abc"},
        {"an escape without bracket leaves the letter", "a\x1b" "Zb", "aZb"},
        {"underline, reverse and reset", "\x1b[4mu\x1b[7mr\x1b[0mn\x1b[mx", "\x1fu\x16r\x0fn\x0fx"},
        {"no escape: unchanged", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_show(status, "rec $ansi2kest(" + c.ansi + ")"), (std::vector<std::string>{c.codes}));
    }
    // Exactly one argument.
    script_error_clear();
    EXPECT_TRUE(run_show(status, "rec $ansi2kest(a,b)").empty());
}

TEST_F(ServerTextTest, HighlightIdentifierGivesEntriesByNumberOrByLine)
{
    ini_write("highlight", "n0", "3,1,1,5,\"beep\",\"look here\",\"one,two*,$me\",1,0,1,100", main_ini_path);
    ini_write("highlight", "n1", "0,0,0,0,\"\",\"\",\"b.b\",0,1,0,3", main_ini_path);
    highlight_load();
    ASSERT_EQ(highlight_entries.size(), 2u);
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    const std::string default_colour = std::to_string(color_resolve(kColorHighlightText));
    struct Case {
        const char* call;
        std::string want;
    } const cases[] = {
        {"$highlight(0)", "2"},
        {"$highlight(1)", "one,two*,$me"},
        {"$highlight(1).text", "one,two*,$me"},
        {"$highlight(2)", "b.b"},
        {"$highlight(3)", ""},
        // A signed number is a number too: below 1 it counts the entries.
        {"$highlight(-1)", "2"},
        {"$highlight(-7).color", "2"},
        {"$highlight(+2)", "b.b"},
        {"$highlight(1).color", "2"},
        {"$highlight(2).colour", default_colour},
        {"$highlight(1).sound", "beep"},
        {"$highlight(2).sound", ""},
        {"$highlight(1).flash", "5"},
        {"$highlight(2).flash", "0"},
        {"$highlight(1).message", "look here"},
        {"$highlight(1).nicks", "$true"},
        {"$highlight(2).nicks", "$false"},
        {"$highlight(1).cs", "$true"},
        {"$highlight(2).cs", "$false"},
        {"$highlight(1).regex", "$false"},
        {"$highlight(2).regex", "$true"},
        {"$highlight(1).tip", "60"},
        {"$highlight(2).tip", "0"},
        // By a line: the first entry one of whose words matches it.
        {"$highlight(a twofold thing)", "one,two*,$me"},
        {"$highlight(hello me)", "one,two*,$me"},
        {"$highlight(TWOFOLD)", ""},  // the first entry is case-sensitive
        {"$highlight(oh BOB)", "b.b"},
        {"$highlight(BOB).color", default_colour},
        {"$highlight(nothing here)", ""},
        {"$highlight(memes)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(run_show(status, std::string("rec ") + c.call), (std::vector<std::string>{c.want}));
    }
    // Without entries: none counted, none found.
    highlight_clear();
    EXPECT_EQ(run_show(status, "rec $highlight(0) | rec $len($highlight(oh bob))"),
              (std::vector<std::string>{"0", "0"}));
}

// ---- The wheel ----

TEST_F(ServerTextTest, TheWheelScrollsTheTextOrTheNickList)
{
    for (int i = 0; i < 300; ++i)
        print_line(channel->hwnd.get(), "line " + std::to_string(i), kColorNormalText);
    std::string names;
    for (int i = 0; i < 300; ++i)
        names += " nick" + std::to_string(i);
    feed(":irc.test 353 me = #kest :me" + names);
    feed(":irc.test 366 me #kest :End of /NAMES list.");
    window_test_pump();
    const int lines = QApplication::wheelScrollLines();
    if (lines <= 0 || lines > 100)
        GTEST_SKIP() << "the platform scrolls by pages";
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        window_test_pump();
    };
    const int end = channel->scroll_pos;
    QScrollBar* list_bar = list_box_bar(channel->listbox.get(), Qt::Vertical);
    ASSERT_TRUE(list_bar) << "the nick list scrolls";
    const int list_top = list_bar->value();
    wheel(channel->text_area.get(), 120);
    EXPECT_EQ(channel->scroll_pos, end - lines);
    EXPECT_EQ(list_bar->value(), list_top) << "the text's wheel leaves the list";
    wheel(channel->text_area.get(), -120);
    EXPECT_EQ(channel->scroll_pos, end);
    // Over the list: the list moves, the text stays.
    wheel(channel->listbox.get(), -2 * 120);
    EXPECT_GT(list_bar->value(), list_top);
    EXPECT_EQ(channel->scroll_pos, end);
}

// ---- A NAMES reply keeps the colours members showed ----

TEST_F(ServerTextTest, NamesRefreshKeepsTheColoursMembersShowed)
{
    ListBox* list = channel->listbox.get();
    ASSERT_TRUE(list);
    auto colour_of = [&](WindowRecord* rec, const std::string& nick) {
        NickEntry* e = nicklist_find(rec, nick);
        if (!e)
            return -1;
        ListBox* box = rec->listbox.get();
        const int row = nicklist_row_of(rec, e);
        EXPECT_TRUE(row >= 0 && row < box->count());
        const int shown = row >= 0 && row < box->count() ? static_cast<int>(box->rowData(row)) : -1;
        EXPECT_EQ(shown, static_cast<int>(e->extra[kNickColour])) << nick;
        return shown;
    };
    feed(":irc.test 353 me = #kest :me @bob carol dave");
    feed(":irc.test 366 me #kest :End of /NAMES list.");
    type_in(channel, "/cline -m 9 #kest bob");
    type_in(channel, "/cline 4 #kest carol");
    ASSERT_EQ(colour_of(channel, "bob"), 9);
    ASSERT_EQ(colour_of(channel, "carol"), 4);

    // Refreshed twice: bob lost his op, carol got voice, dave left and
    // erin came; the colours set by hand stay, the newcomer has none.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        feed(":irc.test 353 me = #kest :@me bob +carol");
        feed(":irc.test 353 me = #kest :erin");
        feed(":irc.test 366 me #kest :End of /NAMES list.");
        EXPECT_EQ(nicklist_count(channel), 4);
        EXPECT_EQ(colour_of(channel, "bob"), 9);
        EXPECT_EQ(nicklist_find(channel, "bob")->extra[kNickColourState], 2);
        EXPECT_EQ(colour_of(channel, "carol"), 4);
        EXPECT_EQ(colour_of(channel, "erin"), 99);
        EXPECT_EQ(colour_of(channel, "dave"), -1);
    }

    // While a reply for #kest is arriving, bob joining another channel
    // takes nothing from it.
    feed(":irc.test 353 me = #other :me");
    feed(":irc.test 366 me #other :End of /NAMES list.");
    feed(":irc.test 353 me = #kest :me bob");
    feed(":bob!u@h JOIN :#other");
    EXPECT_EQ(colour_of(other, "bob"), 99);
    feed(":irc.test 366 me #kest :End of /NAMES list.");
    EXPECT_EQ(colour_of(channel, "bob"), 9);

    // Once the reply has ended, leaving and coming back starts afresh.
    feed(":bob!u@h PART #kest");
    feed(":bob!u@h JOIN :#kest");
    EXPECT_EQ(colour_of(channel, "bob"), 99);
}

// ---- Nick colours ----

TEST_F(ServerTextTest, NickColourRulesParseAsStored)
{
    struct Case {
        const char* value;
        bool kept;
        int colour;
        int any_mode, no_mode, lists, method, idle;
    } const cases[] = {
        {",4", false, 4, 0, 0, 0, 0, 0},
        {",4,,,0", true, 4, 0, 0, 0, 0, 0},
        {"bob,16,@,,1,0,2,1,5", true, 99, 1, 0, 2, 1, 5},
        {"*!*@host more,3,+ %,friend  op,0,1,16,2,-4", true, 3, 0, 1, 16, 2, 0},
        {"bob,2,,,0,0,0,7,0", true, 2, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        NickColorRule r;
        EXPECT_EQ(cnick_rule_parse(r, c.value), c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(r.color, c.colour);
        EXPECT_EQ(r.any_mode, c.any_mode);
        EXPECT_EQ(r.no_mode, c.no_mode);
        EXPECT_EQ(r.lists, c.lists);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.idle, c.idle);
        // Written back and read again, the rule is the same.
        NickColorRule again;
        ASSERT_TRUE(cnick_rule_parse(again, cnick_rule_value(r)));
        EXPECT_EQ(cnick_rule_value(again), cnick_rule_value(r));
    }
    NickColorRule r;
    ASSERT_TRUE(cnick_rule_parse(r, "*!*@host more,3,+ %,friend  op,0,1,16,2,-4"));
    EXPECT_EQ(r.mask, "*!*@host");
    EXPECT_EQ(r.modes, "+");
    EXPECT_EQ(r.levels, "friend op");
    EXPECT_EQ(cnick_rule_text(r), "*!*@host (+) (No mode) (friend op) (Notify) [L]");
}

// A mask that a script evaluates holds commas between its arguments; saved
// and read back it is the same rule, not a mask cut at its first comma with
// the rest read as colour and modes.
TEST_F(ServerTextTest, NickColourMaskWithCommasSurvivesSaveAndLoad)
{
    struct Case {
        const char* mask;
        int colour;
        const char* modes;
        const char* levels;
    } const cases[] = {
        {"$+(pe,er)", 4, "", ""},
        {"$iif($me,*,$null)", 12, "@", "şef op"},
        {"%a,b,c,d,e,f,g,h,i,j", 0, "+", ""},
        {"plain", 7, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        NickColorRule r;
        r.mask = c.mask;
        r.color = c.colour;
        r.modes = c.modes;
        r.levels = c.levels;
        r.any_mode = 1;
        r.lists = 16;
        r.method = 2;
        r.idle = 3;
        NickColorRule again;
        ASSERT_TRUE(cnick_rule_parse(again, cnick_rule_value(r)));
        EXPECT_EQ(again.mask, c.mask);
        EXPECT_EQ(again.color, c.colour);
        EXPECT_EQ(again.modes, c.modes);
        EXPECT_EQ(again.levels, c.levels);
        EXPECT_EQ(again.any_mode, 1);
        EXPECT_EQ(again.lists, 16);
        EXPECT_EQ(again.method, 2);
        EXPECT_EQ(again.idle, 3);
        // Read twice, the rule stays as it is.
        NickColorRule third;
        ASSERT_TRUE(cnick_rule_parse(third, cnick_rule_value(again)));
        EXPECT_EQ(cnick_rule_value(third), cnick_rule_value(r));
    }
    // A short value of an older form still reads its fields from the left.
    NickColorRule r;
    ASSERT_TRUE(cnick_rule_parse(r, "bob,5,@,,1"));
    EXPECT_EQ(r.mask, "bob");
    EXPECT_EQ(r.color, 5);
    EXPECT_EQ(r.modes, "@");
}

TEST_F(ServerTextTest, NickColoursPaintTheListAndFollowTheCommand)
{
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    cnick_rules.clear();
    feed(":srv 353 me = #kest :me @oppy +vee plain");
    feed(":srv 366 me #kest :End of /NAMES list.");
    ListBox* list = channel->listbox.get();
    ASSERT_TRUE(list);
    auto colour_of = [&](const std::string& nick) {
        for (int i = 0; i < list->count(); ++i)
            if (list->rowTextBytes(i).find(nick) != std::string::npos)
                return static_cast<int>(list->rowData(i));
        return -1;
    };
    // Ops red, everyone else with a mode green; plain nicks stay default.
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    auto type = [&](const std::string& text) {
        QWidget* box = status->editbox.get();
        edit_replace(box, 0, kEditEnd, QString::fromStdString(text));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    };
    type("/cnick * 3 *");
    type("/cnick -a any 9");
    type("/cnick -s1 op 4 @");
    ASSERT_EQ(cnick_rules.size(), 3u);
    EXPECT_EQ(cnick_rules[0].mask, "op");
    // The mask "op" names no nick: use a rule per nick prefix instead.
    type("/cnick -r op");
    type("/cnick -s1 * 4 @");
    ASSERT_EQ(cnick_rules.size(), 2u);
    EXPECT_EQ(cnick_rules[0].modes, "@");
    auto shown = [&](const std::string& what) {
        int n = 0;
        for (const std::string& t : texts_of(status))
            n += t.find(what) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown("* op Renk Listesine Eklendi"), 1);
    EXPECT_EQ(shown("* op Renk Listesinden Silindi"), 1);
    EXPECT_EQ(shown("* Any nick Renk Listesi Yüklendi"), 1);
    cnick_apply_pending();
    EXPECT_EQ(colour_of("oppy"), 4);
    // The second rule was replaced by "* 4 @" (same mask): the plain nick has
    // no colour, the voiced one none either.
    EXPECT_EQ(colour_of("plain"), 99);

    // Colouring off: every item back to the default; on again: back.
    type("/cnick off");
    EXPECT_EQ(colour_of("oppy"), 99);
    type("/cnick on");
    EXPECT_EQ(colour_of("oppy"), 4);

    // Removing by number echoes the number.
    type("/cnick -r 1");
    EXPECT_EQ(shown("* 1 Adet Renk Listesinden Silindi"), 1);
    EXPECT_EQ(colour_of("oppy"), 99);
    type("/cnick -r 0");
    EXPECT_EQ(shown("* /cnick: Geçersiz parametre"), 1);
    cnick_rules.clear();
}

// A nick list item takes its rule's colour as soon as what the rule looks
// at is known: the address a joining user brings, and the nick a member
// changes to; a member renamed away from its rule loses the colour. None of
// it waits for the once-a-minute pass.
TEST_F(ServerTextTest, NickListColoursFollowAddressesAndNickChangesAtOnce)
{
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    cnick_rules.clear();
    for (const char* v : {"esin,4,,,0,0,0,0,0", "*!~root@*,9,,,0,0,0,0,0"}) {
        NickColorRule r;
        ASSERT_TRUE(cnick_rule_parse(r, v));
        cnick_rules.push_back(r);
    }
    ListBox* list = channel->listbox.get();
    ASSERT_TRUE(list);
    auto colour_of = [&](const std::string& nick) {
        for (int i = 0; i < list->count(); ++i) {
            std::string row = list->rowTextBytes(i);
            if (!row.empty() && std::string("@%+").find(row[0]) != std::string::npos)
                row.erase(0, 1);
            if (row == nick)
                return static_cast<int>(list->rowData(i));
        }
        return -1;
    };
    struct Step {
        const char* what;
        std::string line;
        std::string nick;
        int colour;
    };
    const Step steps[] = {
        {"a user joins with an address the mask names", ":kaya!~root@127.0.0.1 JOIN :#kest", "kaya", 9},
        {"a user joins with another address", ":deniz!~d@127.0.0.1 JOIN :#kest", "deniz", 99},
        {"a member takes the nick a rule names", ":deniz!~d@127.0.0.1 NICK :esin", "esin", 4},
        {"the member leaves that nick again", ":esin!~d@127.0.0.1 NICK :esinx", "esinx", 99},
        {"and comes back to it", ":esinx!~d@127.0.0.1 NICK :esin", "esin", 4},
        {"the address rule follows its member's new nick", ":kaya!~root@127.0.0.1 NICK :kayax", "kayax", 9},
        {"an op's nick change is coloured the same", ":srv MODE #kest +o esin", "esin", 4},
        {"an op renamed to a plain nick", ":esin!~d@127.0.0.1 NICK :deniz", "deniz", 99},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        feed(s.line);
        EXPECT_EQ(colour_of(s.nick), s.colour);
    }
    cnick_rules.clear();
}

TEST_F(ServerTextTest, CnickIdentifierFindsRulesButNeverByIdle)
{
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    cnick_rules.clear();
    for (const char* v : {"bob,16,,,1,1,0,0,0", "amy,5,,,1,1,0,1,0", "*,6,,,1,1,0,0,10"}) {
        NickColorRule r;
        ASSERT_TRUE(cnick_rule_parse(r, v));
        cnick_rules.push_back(r);
    }
    alias_add("show rec $cnick(0) $cnick(2) $cnick(bob) $cnick(bob).color $cnick(amy).colour $cnick(zed) $cnick(amy).method $cnick(2).anymode $cnick(9).idle $cnick(-1) $cnick(+2)");
    WindowRecord* status = win_record_of(conn->status_window.data());
    QWidget* box = status->editbox.get();
    edit_replace(box, 0, kEditEnd, "/show");
    QTest::keyClick(box, Qt::Key_Return);
    window_test_pump();
    ASSERT_EQ(recorded.size(), 1u);
    const std::string normal = std::to_string(color_resolve(kColorNormalText));
    // bob's rule has no colour (16 became 99): the Normal text colour; zed
    // would need ten idle minutes, which $cnick never sees.
    // A signed number below 1 counts the rules as 0 does; +2 is rule 2.
    EXPECT_EQ(recorded[0], "3 amy 1 " + normal + " 5 0 1 $true 0 3 amy");
    cnick_rules.clear();
}

TEST_F(ServerTextTest, IdleNicksTakeTheirColourUntilTheySpeak)
{
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    cnick_rules.clear();
    NickColorRule idle;
    ASSERT_TRUE(cnick_rule_parse(idle, ",5,,,1,1,0,0,1"));   // one idle minute
    cnick_rules.push_back(idle);
    feed(":srv 353 me = #kest :me sleepy");
    feed(":srv 366 me #kest :End of /NAMES list.");
    ListBox* list = channel->listbox.get();
    auto colour_of = [&](const std::string& nick) {
        for (int i = 0; i < list->count(); ++i)
            if (list->rowTextBytes(i) == nick)
                return static_cast<int>(list->rowData(i));
        return -1;
    };
    for (int s = 0; s < 59; ++s)
        cnick_idle_tick(conn);
    cnick_apply_pending();
    EXPECT_EQ(colour_of("sleepy"), 99) << "59 seconds are not a minute";
    cnick_idle_tick(conn);
    cnick_apply_pending();
    EXPECT_EQ(colour_of("sleepy"), 5);
    // The nick speaks: its idle time starts again, the colour goes, also
    // from the line it speaks (the line shows the nick as it is now).
    feed(":sleepy!u@h PRIVMSG #kest :awake now");
    EXPECT_EQ(colour_of("sleepy"), 99);
    const StringNode* spoken = newest_with(channel, "awake now");
    ASSERT_TRUE(spoken);
    EXPECT_NE(spoken->text.find("<sleepy> awake now"), std::string::npos) << spoken->text;
    // An action wakes the nick as well, and the next idle minute colours
    // it again.
    for (int s = 0; s < 60; ++s)
        cnick_idle_tick(conn);
    cnick_apply_pending();
    ASSERT_EQ(colour_of("sleepy"), 5);
    feed(":sleepy!u@h PRIVMSG #kest :\x01" "ACTION yawns\x01");
    EXPECT_EQ(colour_of("sleepy"), 99);
    cnick_rules.clear();
}

// ---- Small joins ----

TEST_F(ServerTextTest, EchoColourNumbersAndEditboxColoursFollowTheScheme)
{
    color_items_init();
    color_load();
    WindowRecord* status = win_record_of(conn->status_window.data());
    struct Case {
        const char* typed;
        std::uint32_t colour;   // the line's colour value
    } const cases[] = {
        {"/echo 4 four", 4},
        {"/echo 99 listbox", kColorListboxText},
        {"/echo 65547 normal item", kColorNormalText},
        {"/echo 17 beyond", static_cast<std::uint32_t>(color_resolve(17))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget* box = status->editbox.get();
        edit_replace(box, 0, kEditEnd, c.typed);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        const StringNode* last = nullptr;
        const std::string text = std::string(c.typed).substr(std::string(c.typed).rfind(' ') + 1);
        for (const StringNode* n = status->lines; n; n = n->next)
            if (n->text.find(text) != std::string::npos)
                last = n;
        ASSERT_TRUE(last);
        EXPECT_EQ(line_colour(last), c.colour);
    }

    // The input box takes the Editbox colours while it has the focus and the
    // Inactive colour without it.
    // The widget that paints the text: the box itself, or a multi-line
    // box's viewport.
    QWidget* box = channel->editbox.get();
    auto* area = qobject_cast<QAbstractScrollArea*>(box);
    QWidget* painted = area ? area->viewport() : box;
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(box, &in);
    const QColor focused = painted->palette().color(QPalette::Base);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(box, &out);
    const QColor unfocused = painted->palette().color(QPalette::Base);
    EXPECT_EQ(focused, QColor(color_rgb_to_argb(color_rgb(kColorEditbox))));
    EXPECT_EQ(unfocused, QColor(color_rgb_to_argb(color_rgb(kColorInactive))));
}

TEST_F(ServerTextTest, OwnTextMakesTheOwnNickActiveInThatChannelOnly)
{
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    cnick_rules.clear();
    NickColorRule idle;
    ASSERT_TRUE(cnick_rule_parse(idle, ",7,,,1,1,0,0,1"));
    cnick_rules.push_back(idle);
    for (int s = 0; s < 60; ++s)
        cnick_idle_tick(conn);
    cnick_apply_pending();
    auto colour_in = [&](WindowRecord* rec) {
        NickEntry* e = nicklist_find(rec, "me");
        return e ? static_cast<int>(e->extra[kNickColour]) : -1;
    };
    ASSERT_EQ(colour_in(channel), 7);
    ASSERT_EQ(colour_in(other), 7);
    irc_note_outgoing("PRIVMSG #kest :hello\r\n", conn);
    EXPECT_EQ(colour_in(channel), 99);
    EXPECT_EQ(colour_in(other), 7);
    cnick_rules.clear();
}

// ---- Formatting keys in the input box ----

TEST_F(WindowTextTest, CtrlLettersInsertFormattingCodes)
{
    WindowRecord* chan = open("#codes", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* box = chan->editbox.get();
    struct Case {
        const char* what;
        const char* before;     // the box's text
        int sel_from, sel_to;   // the selection (equal: the caret)
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::string after;
        int caret;
    } const cases[] = {
        {"bold at the caret", "ab", 1, 1, Qt::Key_B, Qt::ControlModifier, "a\x02" "b", 2},
        {"colour twice with Shift", "ab", 2, 2, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier,
         "ab\x03\x03", 3},
        {"plain", "", 0, 0, Qt::Key_O, Qt::ControlModifier, "\x0F", 1},
        {"reverse around a selection", "abcd", 1, 3, Qt::Key_R, Qt::ControlModifier,
         "a\x16" "bc\x16" "d", -1},
        {"underline around a selection", "abcd", 0, 4, Qt::Key_U, Qt::ControlModifier,
         "\x1F" "abcd\x1F", -1},
        {"colour around a selection: caret after the first", "abcd", 1, 3, Qt::Key_K,
         Qt::ControlModifier, "a\x03" "bc\x03" "d", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A growing box that took a code is a multi-line box from then on:
        // the window's box of the moment takes the key.
        box = chan->editbox.get();
        edit_replace(box, 0, kEditEnd, QString::fromLatin1(c.before));
        edit_set_sel(box, c.sel_from, c.sel_to);
        box->setFocus();
        QTest::keyClick(box, c.key, c.mods);
        window_test_pump();
        box = chan->editbox.get();
        EXPECT_EQ(edit_get_text(box), c.after);
        if (c.caret >= 0) {
            EXPECT_EQ(edit_get_caret(box), c.caret);
        }
    }
    // A held key does not repeat the code.
    box = chan->editbox.get();
    edit_replace(box, 0, kEditEnd, "x");
    edit_set_sel(box, kEditEnd, kEditEnd);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(box, &repeat);
    EXPECT_EQ(edit_get_text(box), "x");
}

TEST_F(WindowTextTest, CtrlKOffersTheColourNumbersAboveTheBox)
{
    WindowRecord* chan = open("#index", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* box = chan->editbox.get();
    const int saved = opt(OPT_CTRL_K_COLOUR_MENU);
    opt_set(OPT_CTRL_K_COLOUR_MENU, 1);
    edit_replace(box, 0, kEditEnd, "say ");
    edit_set_sel(box, kEditEnd, kEditEnd);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    window_test_pump();
    box = chan->editbox.get();  // a growing box that took a code is multi-line
    QWidget* popup = color_subdlg();
    ASSERT_TRUE(popup);
    EXPECT_LT(popup->geometry().bottom(), box->mapToGlobal(QPoint(0, 0)).y());
    // A click on swatch 12 (second row, fifth) inserts its number and closes.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(1 + 4 * 22 + 10, 1 + 22 + 10));
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_EQ(edit_get_text(box), "say \x03" "12");
    EXPECT_EQ(color_subdlg(), nullptr);

    // A letter closes it and is typed; digits keep it open.
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    window_test_pump();
    box = chan->editbox.get();
    ASSERT_TRUE(color_subdlg());
    QTest::keyClick(box, Qt::Key_4);
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_TRUE(color_subdlg());
    QTest::keyClick(box, Qt::Key_X);
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_EQ(color_subdlg(), nullptr);
    EXPECT_EQ(edit_get_text(box), "say \x03" "12\x03" "4x");

    // A number picked after typing goes where the caret is then, over the
    // selection.
    edit_replace(box, 0, kEditEnd, "ab");
    edit_set_sel(box, kEditEnd, kEditEnd);
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    window_test_pump();
    box = chan->editbox.get();
    ASSERT_TRUE(color_subdlg());
    QTest::keyClick(box, Qt::Key_1);
    window_test_pump();
    box = chan->editbox.get();
    QTest::mouseClick(color_subdlg(), Qt::LeftButton, Qt::NoModifier, QPoint(1 + 10, 1 + 10));
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_EQ(edit_get_text(box), "ab\x03" "10");
    EXPECT_EQ(edit_get_caret(box), 5);
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    window_test_pump();
    box = chan->editbox.get();
    ASSERT_TRUE(color_subdlg());
    edit_set_sel(box, 0, 2);   // "ab" chosen while the numbers are shown
    QTest::mouseClick(color_subdlg(), Qt::LeftButton, Qt::NoModifier, QPoint(1 + 2 * 22 + 10, 1 + 10));
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_EQ(edit_get_text(box), "2\x03" "10\x03");
    EXPECT_EQ(edit_get_caret(box), 1);

    // With the option off Ctrl+K only inserts the code.
    opt_set(OPT_CTRL_K_COLOUR_MENU, 0);
    QTest::keyClick(box, Qt::Key_K, Qt::ControlModifier);
    window_test_pump();
    box = chan->editbox.get();
    EXPECT_EQ(color_subdlg(), nullptr);
    opt_set(OPT_CTRL_K_COLOUR_MENU, saved);
}

}  // namespace

// /findtext ignores the case of every letter, Turkish ones included: a
// person searching for "izmir" finds "İzmir", and "ŞEKER" finds "şeker".
// A text the buffer does not hold beeps and leaves the view where it was.
TEST_F(BufferCommandsTest, FindTextIgnoresTheCaseOfTurkishLetters)
{
    WindowRecord* chan = open("#bul", kWinChannel);
    ASSERT_TRUE(chan);
    QWidget* top = chan->hwnd.get()->window();
    top->resize(600, 400);
    top->show();
    window_test_pump();
    win_clear_buffer(chan, 0);
    const std::vector<std::string> targets = {
        "yarın \x02İzmir\x02'e gidiyoruz",   // 0
        "bir kilo şeker aldım",             // 1
        "IĞDIR ÇOK SOĞUK",                   // 2
        "Ünlü Öğretmen ÇİÇEK",               // 3
    };
    for (int i = 0; i < 200; ++i) {
        std::string t = "dolgu satırı " + std::to_string(i);
        if (i % 40 == 10 && i / 40 < static_cast<int>(targets.size()))
            t = targets[static_cast<std::size_t>(i / 40)];
        print_line(chan->hwnd.get(), t, kColorNormalText);
    }
    window_test_pump();
    win_active = chan->hwnd.get();
    auto bottom_text = [&] {
        std::vector<ShownLine> shown;
        draw_lines_in_view(chan, chan->text_area.get()->rect(), shown);
        return shown.empty() ? std::string() : shown.back().line->text;
    };
    struct Case {
        const char* search;
        int target;  // -1: not found
    } cases[] = {
        {"İzmir", 0},   {"izmir", 0},   {"İZMİR", 0},     {"ŞEKER", 1}, {"Şeker", 1},
        {"ığdır", 2},   {"soğuk", 2},   {"ünlü öğretmen", 3}, {"çiçek", 3},
        {"izmirx", -1}, {"şekerli", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        win_on_vscroll(chan, kScrollBottom, 0, 0);
        const int before = chan->scroll_pos;
        beeps = 0;
        type_line(chan, std::string("/findtext ") + c.search);
        window_test_pump();
        if (c.target < 0) {
            EXPECT_EQ(chan->scroll_pos, before);
            EXPECT_EQ(beeps, 1);
        } else {
            EXPECT_EQ(bottom_text(), targets[static_cast<std::size_t>(c.target)]);
            EXPECT_EQ(beeps, 0);
        }
    }

    // The dialog's list holds a text once whatever the case of its letters.
    find_text.clear();
    find_text_save_history({});
    find_text_dialog_open(chan);
    window_test_pump();
    QDialog* dialog = shown_top_level<QDialog>("findText");
    ASSERT_TRUE(dialog);
    auto* combo = qobject_cast<QComboBox*>(dlg_item(dialog, 130));
    auto* up = qobject_cast<QPushButton*>(dlg_item(dialog, 135));
    ASSERT_TRUE(combo && up);
    for (const char* text : {"izmir", "\xC5\x9E" "eker", "\xC4\xB0ZM\xC4\xB0R", "\xC5\x9E" "EKER"}) {
        win_on_vscroll(chan, kScrollBottom, 0, 0);
        combo->setEditText(QString::fromUtf8(text));
        QTest::mouseClick(up, Qt::LeftButton);
        window_test_pump();
    }
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("\xC5\x9E" "EKER"), QString::fromUtf8("\xC4\xB0ZM\xC4\xB0R")}));
    dialog->reject();
    window_test_pump();
    find_text.clear();
}
