// The editbox with the interpreter installed as the program installs it:
// submission of typed and pasted lines, the repeat forms, the second input
// box's command, the INPUT event, the histories, the refill, and the box that
// grows to several lines.
#include <gtest/gtest.h>
#include "display/edit_control.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QTimer>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/nick_list.h"
#include "display/tab_complete.h"
#include "display/window_splitters.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"

#include "support/input_fixture.h"

// The interpreter with the test commands "rec" and "shut" (test_input_scripts.cpp).
void input_test_interpreter();
void input_test_script(const std::vector<std::string>& lines);

namespace {

// What the interpreter did with the submitted lines, in order: the lines it
// sent to the server (plain text said to the window's target ends in a line
// break) and what the scripts' "rec" command was given.
std::vector<std::string>& ran()
{
    input_test_take_wire();
    return input_test_recorded;
}

// Plain text said in #kest, as the wire carries it.
std::string said(const std::string& text)
{
    return "PRIVMSG #kest :" + text + "\n";
}

class EditboxTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        input_test_reset();
        input_test_interpreter();
        conn = input_test_conn();
        ASSERT_TRUE(conn);
        conn->live_identity[2] = "kestme";
        conn->connected = 1;
        conn->registered = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        input_test_wire = &wire;
        channel = input_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
        ASSERT_TRUE(channel->editbox.get());
        ran().clear();
    }
    void TearDown() override
    {
        input_test_reset();
        input_test_wire = nullptr;
    }

    int type_and_submit(WindowRecord* rec, QWidget* box, const std::string& text, int flags,
                        int key_flags)
    {
        edit_set_text(box, text);
        return editbox_submit(rec, box, flags, key_flags);
    }

    // Runs a command line in the channel as the interpreter runs typed ones.
    void run(const std::string& line)
    {
        script_exec_line(channel->hwnd.get(), line.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }

    std::vector<std::string> history_texts(WindowRecord* rec, int box)
    {
        std::vector<std::string> out;
        for (StringNode* n = rec->history[box]; n; n = n->next)
            out.push_back(n->text);
        return out;
    }

    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
};

// ---- Submission ----

TEST_F(EditboxTest, LinesGoToTheInterpreterWithTheirMode)
{
    struct Case {
        const char* what;
        int second;             // typed into the second box
        const char* command;    // the second box's command
        const char* text;
        int ctrl;
        std::string expect;     // what the interpreter did
    };
    const Case cases[] = {
        {"command line", 0, "", "/rec #b", 0, "#b"},
        {"evaluation line", 0, "", "//rec $me $ctrlenter $inpaste", 0, "kestme $false $false"},
        {"plain text", 0, "", "hello there", 0, said("hello there")},
        {"Ctrl+Enter plain mode", 0, "", "hello", 1, said("hello")},
        {"Ctrl+Enter on a command line", 0, "", "/me waves", 1, said("/me waves")},
        {"second box adds its command", 1, "say", "hello", 0, said("say hello")},
        {"second box: the command alone", 1, "say", "say", 0, said("say")},
        {"second box: a command line runs unchanged", 1, "say", "/rec c", 0, "c"},
        {"second box: Ctrl+Enter puts the command first, mode 0", 1, "//rec $ctrlenter",
         "/join #c", 1, "$true /join #c"},
        {"second box without a command", 1, "", "/rec plain", 1, said("/rec plain")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran().clear();
        channel->editbox2_wanted = 1;
        channel->editbox2_command = c.command;
        ASSERT_EQ(win_create_editbox(channel, 3), 1);
        QWidget* box = c.second ? channel->editbox2.get() : channel->editbox.get();
        ASSERT_TRUE(box);
        int r = type_and_submit(channel, box, c.text, kSubmitNormal | kSubmitFromBox,
                                c.ctrl ? (kKeyFlagTyped | kKeyFlagCtrl) : kKeyFlagTyped);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(ran(), std::vector<std::string>{c.expect});
        EXPECT_EQ(edit_get_text(box), "");
        EXPECT_EQ(editbox_ctrl_enter, 0) << "the state is reset after the submission";
    }
}

TEST_F(EditboxTest, CommandCharacterSettingCountsAsCommand)
{
    main_settings.command_char = "!";
    channel->editbox2_wanted = 1;
    channel->editbox2_command = "say";
    ASSERT_EQ(win_create_editbox(channel, 3), 1);
    type_and_submit(channel, channel->editbox2.get(), "!rec bob", 5, 1);
    type_and_submit(channel, channel->editbox2.get(), "op bob", 5, 1);
    // The first is a command line of its own: the box's command stays off it,
    // and the interpreter runs it as the command it is.
    EXPECT_EQ(ran(), (std::vector<std::string>{"bob", said("say op bob")}));
}

TEST_F(EditboxTest, TypedLinesRunByTheCommandCharacterOfTheSettings)
{
    struct Case {
        const char* command_char;
        const char* text;
        int ctrl;
        std::string expect;
    };
    const Case cases[] = {
        {"!", "!rec one", 0, "one"},
        {"!", "!!rec $me", 0, "kestme"},
        {"!", "/rec two", 0, "two"},
        {"!", "  !rec three", 0, "three"},
        {"!", "!rec four", 1, said("!rec four")},
        {"!", "a ! b", 0, said("a ! b")},
        {".", ".rec five", 0, "five"},
        {"/", "!rec six", 0, said("!rec six")},
        {"/", "/rec seven", 0, "seven"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.command_char << " " << c.text);
        main_settings.command_char = c.command_char;
        ran().clear();
        type_and_submit(channel, channel->editbox.get(), c.text, 5,
                        c.ctrl ? (kKeyFlagTyped | kKeyFlagCtrl) : kKeyFlagTyped);
        EXPECT_EQ(ran(), std::vector<std::string>{c.expect});
    }
    main_settings.command_char = "/";
}

TEST_F(EditboxTest, PlainTextIsSaidOnlyInAWindowWithATarget)
{
    type_and_submit(channel, channel->editbox.get(), "hello all", 5, 1);
    type_and_submit(channel, channel->editbox.get(), "/me literal", 5, 3);  // Ctrl+Enter
    EXPECT_EQ(ran(), (std::vector<std::string>{said("hello all"), said("/me literal")}));

    // The status window has no target; nothing goes out.
    ran().clear();
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    type_and_submit(status, status->editbox.get(), "hello", 5, 1);
    EXPECT_TRUE(ran().empty());
}

// "!nick file" typed in a channel asks that member for a sound file by a
// private message, while the option for it is on; anything else, and the
// same text pasted, is said to the channel.
TEST_F(EditboxTest, NickFileRequestGoesToTheNickWhenTyped)
{
    nicklist_update("bob", channel, kNickAddOrChange, 1);
    WindowRecord* query = input_test_open("bob", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    struct Case {
        const char* what;
        std::string text;
        int option;
        int flags;
        int key_flags;
        std::string sent;
        const char* echo;   // the line the channel shows last, when it says
    } cases[] = {
        {"typed, member, sound file", "!bob song.mp3", 1, 5, 1, "PRIVMSG bob :!bob song.mp3\n",
         "-> *bob* !bob song.mp3"},
        {"extension in capitals", "!BOB tune.WAV", 1, 5, 1, "PRIVMSG BOB :!BOB tune.WAV\n",
         "-> *BOB* !BOB tune.WAV"},
        {"the folder is dropped", "!bob /music/old/song.ogg", 1, 5, 1, "PRIVMSG bob :!bob song.ogg\n",
         "-> *bob* !bob song.ogg"},
        {"option off", "!bob song.mp3", 0, 5, 1, said("!bob song.mp3"), nullptr},
        {"pasted", "!bob song.mp3", 1, 1, 0, said("!bob song.mp3"), nullptr},
        {"not a sound file", "!bob notes.txt", 1, 5, 1, said("!bob notes.txt"), nullptr},
        {"not a member", "!carol song.mp3", 1, 5, 1, said("!carol song.mp3"), nullptr},
        {"no file", "!bob", 1, 5, 1, said("!bob"), nullptr},
        {"no nick", "! song.mp3", 1, 5, 1, said("! song.mp3"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_NICKFILE_ANSWER_PRIVATE, c.option);
        ran().clear();
        const int query_lines = query->line_count;
        type_and_submit(channel, channel->editbox.get(), c.text, c.flags, c.key_flags);
        EXPECT_EQ(ran(), std::vector<std::string>{c.sent});
        EXPECT_EQ(query->line_count, query_lines) << "the query window is not written to";
        if (c.echo) {
            std::string last;
            for (const StringNode* n = channel->lines; n; n = n->next)
                last = n->text;
            const std::string echo = c.echo;
            ASSERT_GE(last.size(), echo.size()) << last;
            EXPECT_EQ(last.substr(last.size() - echo.size()), echo);
        }
    }
    // The same request in a query window is a plain message to its nick.
    opt_set(OPT_NICKFILE_ANSWER_PRIVATE, 1);
    ran().clear();
    type_and_submit(query, query->editbox.get(), "!bob song.mp3", 5, 1);
    EXPECT_EQ(ran(), std::vector<std::string>{"PRIVMSG bob :!bob song.mp3\n"});
}

TEST_F(EditboxTest, LongLineIsCutAt4150)
{
    std::string text = "/rec " + std::string(5000, 'x');
    type_and_submit(channel, channel->editbox.get(), text, 5, 1);
    ASSERT_EQ(ran().size(), 1u);
    EXPECT_EQ(ran()[0], std::string(4150 - 5, 'x'));
    EXPECT_EQ(editbox_last_line.size(), 4150u);

    // A two-byte character across the limit is left out whole.
    for (const char* lead : {"/rec ", "/rec x"}) {
        SCOPED_TRACE(lead);
        ran().clear();
        std::string wide = lead;
        for (int i = 0; i < 2500; ++i)
            wide += "\xC5\x9F";  // s with cedilla
        type_and_submit(channel, channel->editbox.get(), wide, 5, 1);
        ASSERT_EQ(ran().size(), 1u);
        EXPECT_EQ(editbox_last_line, wide.substr(0, editbox_last_line.size()));
        EXPECT_GE(editbox_last_line.size(), 4149u);
        EXPECT_LE(editbox_last_line.size(), 4150u);
        EXPECT_EQ(utf8_detect(editbox_last_line), 2) << "no character cut in two";
        EXPECT_EQ(utf8_detect(ran()[0]), 2);
    }
}

// Text typed into a window whose font has a legacy character set (Turkish,
// 162) reaches the interpreter, the INPUT event and the scripts as the
// program's own UTF-8, so a command or alias with Turkish letters in its name
// runs there as anywhere else; what goes to the server takes the window's set
// on the way out, as legacy peers read it (in UTF-8 mode, encoding 2, or with
// the default set it stays UTF-8). Text the program puts into the box reads
// back as the letters typed.
TEST_F(EditboxTest, TypedTextReachesScriptsInUtf8AndTheServerInTheWindowsSet)
{
    input_test_script({"alias \xC5\x9F" "eker rec \xC5\x9F" "eker $1-",
                       "on *:INPUT:#kest:rec input $1-"});
    const QString typed = QString::fromUtf8("\xC4\xB1l\xC4\xB1k \xC4\xB0\xC4\x9Fne");
    const std::string utf8 = "\xC4\xB1l\xC4\xB1k \xC4\xB0\xC4\x9Fne";
    const std::string cp1254 = "\xFDl\xFDk \xDD\xF0ne";
    struct Case {
        const char* what;
        int charset, encoding;
        std::string wire;
    } cases[] = {
        {"Turkish", 162, 0, cp1254},
        {"Turkish, show UTF-8", 162, 1, cp1254},
        {"Turkish, show and send UTF-8", 162, 2, utf8},
        {"default set", 1, 0, utf8},
        {"Turkish again after UTF-8", 162, 0, cp1254},
    };
    QWidget* box = channel->editbox.get();
    auto type = [&](const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(text);
        else if (auto* multi = qobject_cast<QPlainTextEdit*>(box))
            multi->setPlainText(text);
    };
    auto submit = [&](const QString& text) {
        ran().clear();
        type(text);
        EXPECT_EQ(editbox_submit(channel, box, kSubmitNormal | kSubmitFromBox, kKeyFlagTyped), 1);
        return ran();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel->font_charset = c.charset;
        channel->font_encoding = c.encoding;
        type(typed);
        EXPECT_EQ(edit_get_text(box), utf8);
        ran().clear();
        run("//rec $editbox(#kest)");
        EXPECT_EQ(ran(), std::vector<std::string>{utf8});
        // Said in the channel: the event sees the letters, the wire the set.
        EXPECT_EQ(submit(typed),
                  (std::vector<std::string>{"input " + utf8, said(c.wire)}));
        EXPECT_EQ(editbox_last_line, utf8);
        // A command with Turkish letters: the alias runs, twice in a row.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(submit(QString::fromUtf8("/\xC5\x9F" "eker ") + typed),
                      (std::vector<std::string>{"input /\xC5\x9F" "eker " + utf8,
                                                "\xC5\x9F" "eker " + utf8}));
        // A message command typed there goes out in the set as well.
        EXPECT_EQ(submit(QStringLiteral("/msg #kest ") + typed),
                  (std::vector<std::string>{"input /msg #kest " + utf8,
                                            said(c.wire)}));
        // Put back (the history, "/!", a script), it shows the same letters,
        // in either form.
        for (const std::string& put : {c.wire, utf8}) {
            edit_set_text(box, put);
            EXPECT_EQ(edit_get_qtext(box), typed);
        }
    }
    // A letter the set lacks goes out as a question mark; the box still
    // gives it as typed.
    channel->font_charset = 162;
    channel->font_encoding = 0;
    type(QString::fromUtf8("\xD0\x96!"));
    EXPECT_EQ(edit_get_text(box), "\xD0\x96!");
    EXPECT_EQ(submit(QString::fromUtf8("\xD0\x96!")),
              (std::vector<std::string>{"input \xD0\x96!", said("?!")}));
}

TEST_F(EditboxTest, EmptyBoxBeepsAndRunsNothing)
{
    int r = type_and_submit(channel, channel->editbox.get(), "", 5, 1);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(input_test_beeps, 1);
}

TEST_F(EditboxTest, ForeignBoxOrDeadConnectionDoesNothing)
{
    EditBox loose(nullptr, 0);
    edit_set_text(&loose, "hello");
    EXPECT_EQ(editbox_submit(channel, &loose, 5, 1), 0);
    EXPECT_EQ(editbox_submit(nullptr, channel->editbox.get(), 5, 1), 0);
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(edit_get_text(&loose), "hello");
}

// ---- Pastes ----

TEST_F(EditboxTest, PasteJoinedByEnterButSplitByChangeNotification)
{
    // INPUT sees each line with the paste state in force.
    input_test_script({"on *:INPUT:#kest:rec input $1- $inpaste"});
    struct Case {
        const char* what;
        int flags;
        int key_flags;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"Enter in a single-line box joins", 5, 1,
         {"input onetwothree $false", said("onetwothree")}},
        {"a paste through the change notification runs line by line", 1, 0,
         {"input one $true", said("one"), "input two $true", said("two"), "input three $true",
          said("three")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran().clear();
        channel->editbox_mode = 0;
        type_and_submit(channel, channel->editbox.get(), "one\r\ntwo\nthree", c.flags,
                        c.key_flags);
        EXPECT_EQ(ran(), c.expect);
        EXPECT_EQ(editbox_in_paste, 0);
    }
}

TEST_F(EditboxTest, TextArrivingInTheBoxWithLineBreaksRunsLineByLine)
{
    input_test_script({"on *:INPUT:#kest:rec input $1- $inpaste"});
    struct Case {
        const char* what;
        int mode;
        std::vector<std::string> expect;
        const char* left;
    };
    const Case cases[] = {
        {"single-line box: a paste runs", 0,
         {"input first $true", said("first"), "input second $true", said("second")}, ""},
        {"growing box keeps the lines", 2, {}, "first\nsecond"},
        {"two-line box keeps the lines", 1, {}, "first\nsecond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel->editbox_mode = c.mode;
        ASSERT_EQ(win_create_editbox(channel, 1), 1);  // the box of the mode's kind
        QWidget* box = channel->editbox.get();
        edit_set_text(box, "");
        ran().clear();
        edit_insert_text(box, QStringLiteral("first\nsecond"));
        input_test_pump();
        EXPECT_EQ(ran(), c.expect);
        EXPECT_EQ(edit_get_text(channel->editbox.get()), c.left);
    }
}

TEST_F(EditboxTest, RefusedPasteLeavesTheBoxAlone)
{
    static int asked = 0;
    asked = 0;
    input_paste_confirm_hook = [](WindowRecord*, const std::string& text) {
        ++asked;
        EXPECT_EQ(text, "one\ntwo");
        return 0;
    };
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    for (int mode : {0, 2}) {  // a single-line and a multi-line box
        SCOPED_TRACE(mode);
        asked = 0;
        channel->editbox_mode = mode;
        ASSERT_EQ(win_create_editbox(channel, 1), 1);
        QWidget* box = channel->editbox.get();
        edit_set_text(box, "");
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::sendEvent(box, &paste);
        input_test_pump();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(ran().empty());
        EXPECT_EQ(edit_get_text(box), "");
    }
}

TEST_F(EditboxTest, MultiLineBoxKeepsLinesOnEnterAndAltEnterInsertsBreak)
{
    channel->editbox_mode = 2;
    ASSERT_EQ(win_create_editbox(channel, 1), 1);
    QWidget* box = channel->editbox.get();
    edit_set_text(box, "first");
    EXPECT_EQ(editbox_submit(channel, box, kSubmitAltEnter, 1), 2);
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(edit_get_text(box), "first\n");
    edit_insert_text(box, "second");
    EXPECT_EQ(editbox_submit(channel, box, 5, 1), 1);
    EXPECT_EQ(ran(), (std::vector<std::string>{said("first"), said("second")}));

    channel->editbox_mode = 0;
    ASSERT_EQ(win_create_editbox(channel, 1), 1);
    box = channel->editbox.get();
    edit_set_text(box, "single");
    EXPECT_EQ(editbox_submit(channel, box, kSubmitAltEnter, 1), 1)
        << "a single-line box lets the caller submit";
    EXPECT_EQ(edit_get_text(box), "single");
}

// ---- The INPUT event ----

TEST_F(EditboxTest, InputEventDecidesEachLine)
{
    // The handler halts while %inhalt is 1.
    input_test_script({"on *:INPUT:#kest:rec input | if (%inhalt == 1) halt"});
    struct Case {
        const char* what;
        int events_on;
        const char* text;
        int ctrl;
        int halt;          // the handler halts
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"plain line fires and runs", 1, "hello", 0, 0, {"input", said("hello")}},
        {"a halting handler stops the line", 1, "hello", 0, 1, {"input"}},
        {"/! skips the event", 1, "/!rec quiet", 0, 1, {"quiet"}},
        {"//! skips the event", 1, "//!rec quiet", 0, 1, {"quiet"}},
        {"Ctrl+Enter on /! fires again", 1, "/!rec quiet", 1, 1, {"input"}},
        {"remote events off: no event", 0, "hello", 0, 1, {said("hello")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("/set %inhalt " + std::to_string(c.halt));
        ran().clear();
        opt_set(OPT_REMOTE_EVENTS, c.events_on);
        type_and_submit(channel, channel->editbox.get(), c.text, 5, c.ctrl ? 3 : 1);
        EXPECT_EQ(ran(), c.expect);
    }
    run("/unset %inhalt");
}

TEST_F(EditboxTest, WindowClosedByTheEventStopsTheSubmission)
{
    input_test_script({"on *:INPUT:#kest:shut"});
    WindowRecord* target = channel;
    channel->command_text = "/msg ";
    QWidget* box = channel->editbox.get();
    edit_set_text(box, "one\ntwo");
    EXPECT_EQ(editbox_submit(channel, box, 1, 0), 1);
    // Closing the channel leaves it; neither line is said.
    EXPECT_EQ(ran(), std::vector<std::string>{"PART #kest\n"});
    EXPECT_FALSE(win_is_record(target));
}

// ---- Repeat forms and histories ----

TEST_F(EditboxTest, SlashRecallsAndSlashBangRepeats)
{
    QWidget* box = channel->editbox.get();
    type_and_submit(channel, box, "first line", 5, 1);
    type_and_submit(channel, box, "/rec second", 5, 1);
    ran().clear();

    struct Case {
        const char* what;
        const char* text;
        const char* box_after;
        int runs;
    };
    const Case cases[] = {
        {"/ recalls the newest history line", "/", "/rec second", 0},
        {"/! puts the last line back", "/!", "/rec second", 0},
        {"/! with a trailing line break", "/!\n", "/rec second", 0},
        {"/ followed by text runs as a line", "/ x", "", 1},
        {"/!! runs as a line", "/!!", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran().clear();
        for (StringNode* n = channel->history[0]; n; n = n->next)
            n->number = 0;
        editbox_last_line = "/rec second";
        edit_set_text(box, c.text);
        editbox_submit(channel, box, 1, 1);
        EXPECT_EQ(edit_get_text(box), c.box_after);
        EXPECT_EQ(editbox_last_line, c.runs ? std::string(c.text) : std::string("/rec second"))
            << "a line that runs becomes the last line";
    }

    editbox_last_line.clear();
    input_test_beeps = 0;
    edit_set_text(box, "/!");
    editbox_submit(channel, box, 5, 1);
    EXPECT_EQ(input_test_beeps, 1) << "no last line: the error sound";
}

TEST_F(EditboxTest, HistoryKeepsThirtyAndMovesRepeatsToTheEnd)
{
    for (int i = 0; i < 35; ++i)
        edit_history_add(channel, 0, "line " + std::to_string(i));
    std::vector<std::string> h = history_texts(channel, 0);
    ASSERT_EQ(h.size(), 30u);
    EXPECT_EQ(h.front(), "line 5");
    EXPECT_EQ(h.back(), "line 34");

    edit_history_add(channel, 0, "line 10");
    h = history_texts(channel, 0);
    EXPECT_EQ(h.size(), 30u);
    EXPECT_EQ(h.back(), "line 10");
    EXPECT_EQ(std::count(h.begin(), h.end(), "line 10"), 1);

    edit_history_add(channel, 0, "");
    EXPECT_EQ(history_texts(channel, 0).size(), 30u);
    EXPECT_TRUE(history_texts(channel, 1).empty()) << "the second box has its own history";
}

TEST_F(EditboxTest, UpAndDownBrowseTheHistory)
{
    QWidget* box = channel->editbox.get();
    struct Step {
        const char* what;
        int direction;   // 1 Up, -1 Down, 0 type the text
        const char* text;
        const char* box_after;
        int beeps;
    };
    const Step steps[] = {
        {"Up on an empty history beeps", 1, "", "", 1},
        {"type a line", 0, "draft", "draft", 0},
        {"Down keeps the typed text in the history and empties the box", -1, "", "", 0},
        {"Up brings it back", 1, "", "draft", 0},
        {"Up at the oldest beeps", 1, "", "draft", 1},
        {"Down past the newest empties the box", -1, "", "", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        input_test_beeps = 0;
        if (s.direction == 0)
            edit_set_text(box, s.text);
        else
            input_history_recall(channel, s.direction, 0);
        EXPECT_EQ(edit_get_text(box), s.box_after);
        EXPECT_EQ(input_test_beeps, s.beeps);
    }

    // Typed lines are added as they run; Up walks back from the newest.
    type_and_submit(channel, box, "alpha", 5, 1);
    type_and_submit(channel, box, "beta", 5, 1);
    input_history_recall(channel, 1, 0);
    EXPECT_EQ(edit_get_text(box), "beta");
    input_history_recall(channel, 1, 0);
    EXPECT_EQ(edit_get_text(box), "alpha");
    input_history_recall(channel, -1, 0);
    EXPECT_EQ(edit_get_text(box), "beta");
}

// ---- Refill ----

// A typed line beyond the limit goes into the history cut to its last whole
// letter, and comes back so with Up.
TEST_F(EditboxTest, HistoryCutsALongLineAtAWholeLetter)
{
    std::string typed = "a";
    for (int i = 0; i < 2100; ++i)
        typed += "ş";
    std::string kept = "a";  // 4,149 bytes: the next letter would cross 4,150
    for (int i = 0; i < 2074; ++i)
        kept += "ş";
    for (int direction : {-1, 1}) {  // kept by Down, or by Up before it browses
        SCOPED_TRACE(direction);
        strlist_free(&channel->history[0]);
        edit_set_text(channel->editbox.get(), typed);
        input_history_recall(channel, direction, 0);
        ASSERT_TRUE(channel->history[0]);
        EXPECT_TRUE(channel->history[0]->prev->text == kept) << channel->history[0]->prev->text.size();
        if (direction < 0) {
            input_history_recall(channel, 1, 0);
            EXPECT_TRUE(edit_get_text(channel->editbox.get()) == kept);
        }
    }
}

TEST_F(EditboxTest, RefillAfterSubmission)
{
    WindowRecord* messages = input_test_open("Messages", kWinQuery, kQueryMessages, conn);
    ASSERT_TRUE(messages);
    QWidget* box = messages->editbox.get();
    for (int i = 0; i < 2; ++i) {
        type_and_submit(messages, box, "/msg bob hi", 5, 1);
        EXPECT_EQ(edit_get_text(box), "/msg ");
    }

    channel->editbox2_wanted = 1;
    channel->editbox2_command = "say";
    channel->editbox2_show_command = 1;
    ASSERT_EQ(win_create_editbox(channel, 3), 1);
    type_and_submit(channel, channel->editbox2.get(), "hello", 5, 1);
    EXPECT_EQ(edit_get_text(channel->editbox2), "say ");
    type_and_submit(channel, channel->editbox.get(), "hello", 5, 1);
    EXPECT_EQ(edit_get_text(channel->editbox), "");
}

// ---- Settings of the second box ----

// ---- Both kinds of box ----

// The window's boxes made anew for the mode, as the options do.
QWidget* box_for_mode(WindowRecord* rec, int mode)
{
    rec->editbox_mode = mode;
    EXPECT_EQ(win_create_editbox(rec, 3), 1);
    return rec->editbox.get();
}

TEST_F(EditboxTest, TheModeAndTheTextChooseTheKindOfBoxForBothBoxes)
{
    // A growing box holds an empty text in a line edit, a text in a
    // multi-line box (it goes back to a line edit once emptied).
    struct Case {
        int mode;
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {0, "", 1}, {1, "", 2}, {2, "", 1}, {2, "text", 2}, {0, "text", 1}, {1, "text", 2},
        {2, "", 1},
    };
    channel->editbox2_wanted = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " \"" + c.text + "\"");
        edit_set_text(channel->editbox.get(), c.text);
        edit_set_text(channel->editbox2.get(), c.text);
        input_test_pump();
        QWidget* box = box_for_mode(channel, c.mode);
        ASSERT_TRUE(box && channel->editbox2.get());
        EXPECT_EQ(edit_kind(box), c.kind);
        EXPECT_EQ(edit_kind(channel->editbox2.get()), c.kind);
        EXPECT_EQ(edit_get_text(box), c.text);
        EXPECT_EQ(box->property("controlId").toInt(), kCtlEditBox);
        EXPECT_EQ(channel->editbox2->property("controlId").toInt(), kCtlEditBox2);
    }
}

TEST_F(EditboxTest, KeysActAlikeOnBothKinds)
{
    struct Case {
        const char* what;
        const char* before;
        int sel_from, sel_to;       // the selection before the key
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* after;          // the box's text after the key
        int caret;                  // the caret after it (-1: not checked)
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"Enter submits", "hello", 5, 5, Qt::Key_Return, Qt::NoModifier, "", -1, {said("hello")}},
        {"keypad Enter submits", "hello", 5, 5, Qt::Key_Enter, Qt::NoModifier, "", -1,
         {said("hello")}},
        {"Ctrl+Enter says a command line as text", "/me waves", 9, 9, Qt::Key_Return,
         Qt::ControlModifier, "", -1, {said("/me waves")}},
        {"Up recalls the history in a box of one line", "", 0, 0, Qt::Key_Up, Qt::NoModifier,
         "older", -1, {}},
        {"Shift+Up never recalls", "typed", 5, 5, Qt::Key_Up, Qt::ShiftModifier, "typed", -1, {}},
        {"Ctrl+B inserts the code at the caret", "ab", 1, 1, Qt::Key_B, Qt::ControlModifier,
         "a\x02" "b", 2, {}},
        {"Ctrl+Shift+U inserts it twice", "ab", 1, 1, Qt::Key_U,
         Qt::ControlModifier | Qt::ShiftModifier, "a\x1F\x1F" "b", 2, {}},
        {"Ctrl+R around a selection", "abcd", 1, 3, Qt::Key_R, Qt::ControlModifier,
         "a\x16" "bc\x16" "d", 4, {}},
        {"Ctrl+K around a selection: caret after the first", "abcd", 3, 1, Qt::Key_K,
         Qt::ControlModifier, "a\x03" "bc\x03" "d", 2, {}},
        {"Ctrl+O", "", 0, 0, Qt::Key_O, Qt::ControlModifier, "\x0F", 1, {}},
        {"Home then a letter", "bc", 2, 2, Qt::Key_Home, Qt::NoModifier, "bc", 0, {}},
        {"Backspace", "abc", 3, 3, Qt::Key_Backspace, Qt::NoModifier, "ab", 2, {}},
        {"Delete over a selection", "abcd", 1, 3, Qt::Key_Delete, Qt::NoModifier, "ad", 1, {}},
        {"a letter replaces the selection", "abcd", 0, 4, Qt::Key_X, Qt::NoModifier, "x", 1, {}},
        {"Tab does not leave the box", "", 0, 0, Qt::Key_Tab, Qt::NoModifier, "", -1, {}},
        {"Ctrl+I types a Tab character", "ab", 1, 1, Qt::Key_I, Qt::ControlModifier, "a\tb", 2, {}},
        {"Ctrl+I over a selection", "abcd", 1, 3, Qt::Key_I, Qt::ControlModifier, "a\td", 2, {}},
        {"Tab typed in a word types none", "ab", 1, 1, Qt::Key_Tab, Qt::NoModifier, "ab", -1, {}},
    };
    // The single-line window's box; a growing window's box as a line edit
    // and as the multi-line box a long text made of it (a box emptied goes
    // back to a line edit: the cases that start empty run on one).
    struct Form {
        int mode;
        bool multi;
        const char* what;
    };
    const Form forms[] = {
        {0, false, " (single-line box)"},
        {2, false, " (growing box, one line)"},
        {2, true, " (growing box, multi-line)"},
    };
    for (const Form& form : forms) {
        edit_set_text(channel->editbox.get(), "");
        box_for_mode(channel, form.mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + form.what);
            strlist_free(&channel->history[0]);
            edit_history_add(channel, 0, "older");
            // Emptied by the program, a growing box is a line edit again.
            edit_set_text(channel->editbox.get(), "");
            input_test_pump();
            if (form.multi) {
                edit_set_text(channel->editbox.get(), std::string(300, 'w'));
                input_test_pump();
            }
            edit_set_text(channel->editbox.get(), c.before);
            edit_set_sel(channel->editbox.get(), c.sel_from, c.sel_to);
            input_test_pump();
            QWidget* box = channel->editbox.get();
            ASSERT_TRUE(box);
            ASSERT_EQ(edit_kind(box), form.mode == 0 || !form.multi || !*c.before ? 1 : 2);
            box->setFocus();
            ran().clear();
            QTest::keyClick(box, c.key, c.mods);
            input_test_pump();
            EXPECT_EQ(edit_get_text(channel->editbox.get()), c.after);
            if (c.caret >= 0) {
                EXPECT_EQ(edit_get_caret(channel->editbox.get()), c.caret);
            }
            EXPECT_EQ(ran(), c.ran);
            if (form.mode == 0) {
                EXPECT_EQ(channel->editbox.get(), box) << "the box stays";
            }
        }
        // Ctrl+A selects the whole text.
        edit_set_text(channel->editbox.get(), "günaydın");
        QWidget* box = channel->editbox.get();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        int from = -1, to = -1;
        EXPECT_EQ(edit_get_sel(box, &from, &to), 8);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 8);
    }
}

// Ctrl+Home and Ctrl+End take the text to its first and newest lines from
// any box that shows one line, typed text or not; only a box of several
// lines keeps them for its own caret.
TEST_F(EditboxTest, CtrlHomeAndEndScrollTheTextUnlessTheBoxHasSeveralLines)
{
    QWidget* h = channel->hwnd.get();
    win_container(h)->resize(500, 400);
    input_test_pump();
    win_layout(h, kLayoutFull);
    channel->line_count = 100;
    win_recalc_scroll(channel, 1);
    ASSERT_EQ(channel->scroll_pos, 99);
    struct Case {
        const char* what;
        int mode;
        const char* text;
        bool scrolls;
    };
    const Case cases[] = {
        {"single-line box, empty", 0, "", true},
        {"single-line box with typed text", 0, "yazı", true},
        {"growing box, empty", 2, "", true},
        {"growing box with one line", 2, "yazı", true},
        {"growing box with two lines", 2, "bir\niki", false},
        {"two-line box with text", 1, "yazı", false},
        {"two-line box, empty", 1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* box = box_for_mode(channel, c.mode);
        edit_set_text(box, c.text);
        input_test_pump();
        box = channel->editbox.get();
        box->setFocus();
        edit_set_sel(box, 2, 2);
        channel->scroll_pos = 50;
        win_update_vscroll(channel);
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        input_test_pump();
        EXPECT_EQ(channel->scroll_pos, c.scrolls ? 0 : 50);
        EXPECT_EQ(edit_get_caret(channel->editbox.get()), c.scrolls && *c.text ? 2 : 0);
        QTest::keyClick(channel->editbox.get(), Qt::Key_End, Qt::ControlModifier);
        input_test_pump();
        EXPECT_EQ(channel->scroll_pos, c.scrolls ? 99 : 50);
        EXPECT_EQ(edit_get_text(channel->editbox.get()), c.text);
    }
}

TEST_F(EditboxTest, AltEnterSubmitsASingleLineBoxAndBreaksAGrowingOne)
{
    struct Case {
        int mode;
        const char* after;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {0, "", {said("one")}},
        {2, "one\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QWidget* box = box_for_mode(channel, c.mode);
        box->setFocus();
        edit_set_text(box, "one");
        ran().clear();
        QTest::keyClick(box, Qt::Key_Return, Qt::AltModifier);
        input_test_pump();
        EXPECT_EQ(edit_get_text(channel->editbox.get()), c.after);
        EXPECT_EQ(ran(), c.ran);
    }
}

// A Ctrl+letter key held down puts its code in once: the repeats the
// keyboard sends while the key stays down add nothing, in either kind of box.
TEST_F(EditboxTest, AHeldCtrlLetterPutsItsCodeInOnce)
{
    const struct {
        Qt::Key key;
        const char* code;
    } keys[] = {{Qt::Key_B, "\x02"}, {Qt::Key_K, "\x03"}, {Qt::Key_O, "\x0F"},
                {Qt::Key_R, "\x16"}, {Qt::Key_U, "\x1F"}};
    for (int mode : {0, 2}) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::to_string(mode) + " " + k.code);
            QWidget* box = box_for_mode(channel, mode);
            ASSERT_TRUE(box);
            box->setFocus();
            edit_set_text(box, "ab");
            edit_set_sel(box, 1, 1);
            input_test_pump();
            for (int press = 0; press < 4; ++press) {
                QKeyEvent down(QEvent::KeyPress, k.key, Qt::ControlModifier, QString(), press > 0);
                QApplication::sendEvent(channel->editbox.get(), &down);
            }
            QKeyEvent up(QEvent::KeyRelease, k.key, Qt::ControlModifier);
            QApplication::sendEvent(channel->editbox.get(), &up);
            input_test_pump();
            EXPECT_EQ(edit_get_text(channel->editbox.get()), std::string("a") + k.code + "b");
            // Pressed again after the release, it puts in a second one.
            QTest::keyClick(channel->editbox.get(), k.key, Qt::ControlModifier);
            input_test_pump();
            EXPECT_EQ(edit_get_text(channel->editbox.get()), std::string("a") + k.code + k.code + "b");
        }
    }
}

// The gap between a channel's two input boxes is dragged with the mouse:
// the first box's share of the row follows the pointer; Esc puts it back,
// a release or Enter keeps it.
TEST_F(EditboxTest, DraggingTheGapBetweenTheBoxesSharesTheRow)
{
    channel->editbox2_wanted = 1;
    ASSERT_EQ(win_create_editbox(channel, 3), 1);
    QWidget* window = channel->hwnd.get();
    QWidget* top = window->window();
    const QSize was_size = top->size();
    const bool was_shown = top->isVisible();
    const bool was_app_active = frame_app_active() != 0;
    top->resize(600, 400);
    top->show();
    win_layout(window, kLayoutFull);
    input_test_pump();
    const QPointer<QWidget> was_active = win_active.get();
    win_active = window;
    frame_set_app_active(true);
    ASSERT_TRUE(channel->editbox2.get());

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), window->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
        input_test_pump();
    };
    const int left = channel->editbox->mapTo(window, QPoint(0, 0)).x();
    const int right = channel->editbox2->mapTo(window, QPoint(0, 0)).x() + channel->editbox2->width();

    struct Case {
        const char* what;
        int to;        // the share the pointer is taken to
        Qt::Key end;   // a key that ends the drag, or Key_unknown: release
        int kept;
    };
    const Case cases[] = {
        {"a release keeps the share", 40, Qt::Key_unknown, 1},
        {"Esc puts it back", 85, Qt::Key_Escape, 0},
        {"Enter keeps it", 55, Qt::Key_Return, 1},
        {"far past the end the second box keeps a strip", 100, Qt::Key_unknown, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = channel->editbox_split;
        const QRect zone = editbox_split_zone(channel);
        ASSERT_FALSE(zone.isEmpty());
        EXPECT_EQ(zone.left(), channel->editbox->mapTo(window, QPoint(0, 0)).x() + channel->editbox->width());
        EXPECT_EQ(zone.right() + 1, channel->editbox2->mapTo(window, QPoint(0, 0)).x());

        send(QEvent::MouseMove, zone.center(), Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::SizeHorCursor);
        send(QEvent::MouseButtonPress, zone.center(), Qt::LeftButton);
        const int x = c.to >= 100 ? right + 50 : left + (right - left) * c.to / 100;
        send(QEvent::MouseMove, QPoint(x, zone.center().y()), Qt::LeftButton);
        const int share = c.to >= 100 ? (right - kSplitterWidth - left) * 100 / (right - left) : c.to;
        EXPECT_NEAR(channel->editbox_split, share, 1);
        // The first box ends where the pointer is, within a step of the share.
        const int first_right = channel->editbox->mapTo(window, QPoint(0, 0)).x() + channel->editbox->width();
        EXPECT_NEAR(first_right, std::min(x, right - kSplitterWidth), (right - left) / 100 + kEditboxGap + 4)
            << "the first box follows";
        if (c.end != Qt::Key_unknown) {
            QTest::keyClick(channel->editbox.get(), c.end);
            input_test_pump();
        }
        send(QEvent::MouseButtonRelease, QPoint(x, zone.center().y()), Qt::NoButton);
        if (!c.kept) {
            EXPECT_EQ(channel->editbox_split, before);
        } else {
            EXPECT_NEAR(channel->editbox_split, share, 1);
        }
        EXPECT_EQ(edit_get_text(channel->editbox.get()), "") << "the keys went to the drag";
        EXPECT_TRUE(ran().empty());
    }

    // Without the second box there is no gap to drag.
    channel->editbox2_wanted = 0;
    ASSERT_EQ(win_create_editbox(channel, 3), 1);
    input_test_pump();
    EXPECT_TRUE(editbox_split_zone(channel).isEmpty());

    frame_set_app_active(was_app_active);
    win_active = was_active.data();
    top->resize(was_size);
    top->setVisible(was_shown);
    input_test_pump();
}

namespace {

// The open context menu of the box's, or null.
QMenu* open_menu()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Text brought into the box in one of the ways a user has.
void bring_in(QWidget* box, const QString& text, int way)
{
    QApplication::clipboard()->setText(text);
    switch (way) {
    case 0:
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    case 1:
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case 2: {
        auto* data = new QMimeData;
        data->setText(text);
        const QPoint at = edit_caret_rect(box).center();
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the box: the application passes a drop on only while
        // a drag is under way.
        static_cast<QObject*>(box)->event(&drop);
        delete data;
        break;
    }
    default: {
        // A multi-line box hears the mouse through its viewport.
        auto* rows = qobject_cast<QPlainTextEdit*>(box);
        QWidget* under = rows ? rows->viewport() : box;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), under->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(under, &event);
        QMenu* menu = open_menu();
        ASSERT_TRUE(menu);
        QAction* paste = nullptr;
        // The menu's texts are the toolkit's, in its language (a test before
        // may have loaded the Turkish ones, as the program does).
        const QString texts[] = {QCoreApplication::translate("QLineEdit", "&Paste"),
                                 QCoreApplication::translate("QWidgetTextControl", "&Paste")};
        for (QAction* a : menu->actions())
            for (const QString& text : texts)
                if (a->text().startsWith(text))
                    paste = a;
        ASSERT_TRUE(paste);
        paste->trigger();
        menu->close();
        break;
    }
    }
}

}  // namespace

TEST_F(EditboxTest, PastesAndDropsIntoASingleLineBoxTakeThePastesWay)
{
    input_test_script({"on *:INPUT:#kest:rec input $1- $inpaste"});
    struct Case {
        const char* what;
        const char* text;
        const char* after;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"one line goes in at the caret", "mid", "xmidy", {}},
        {"three lines run line by line", "one\ntwo\r\nthree",
         "",
         {"input xone $true", said("xone"), "input two $true", said("two"), "input threey $true",
          said("threey")}},
        {"lines broken by a carriage return alone are lines too", "one\rtwo",
         "",
         {"input xone $true", said("xone"), "input twoy $true", said("twoy")}},
    };
    const char* ways[] = {"Ctrl+V", "Shift+Insert", "a drop", "the context menu"};
    for (int way = 0; way < 4; ++way) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " by " + ways[way]);
            QWidget* box = box_for_mode(channel, 0);
            ASSERT_EQ(edit_kind(box), 1);
            box->setFocus();
            edit_set_text(box, "xy");
            edit_set_sel(box, 1, 1);
            ran().clear();
            bring_in(box, QString::fromUtf8(c.text), way);
            input_test_pump();
            EXPECT_EQ(edit_get_text(box), c.after);
            EXPECT_EQ(ran(), c.ran);
            EXPECT_EQ(editbox_in_paste, 0);
        }
    }
    // A growing box keeps a pasted block to be sent with Enter.
    QWidget* box = box_for_mode(channel, 2);
    edit_set_text(box, "");
    ran().clear();
    bring_in(box, QStringLiteral("one\ntwo"), 0);
    input_test_pump();
    EXPECT_EQ(edit_get_text(channel->editbox.get()), "one\ntwo");
    EXPECT_TRUE(ran().empty());
}

// A paste of several lines asks first whichever way it comes: the keys or
// the box's own menu, in a single-line box (which runs the lines at once)
// as in a multi-line one. A refusal leaves the box as it was and runs
// nothing; a paste of one line is never asked about.
TEST_F(EditboxTest, EveryWayOfPastingLinesAsksFirst)
{
    static int asked = 0;
    static int answer = 0;
    input_paste_confirm_hook = [](WindowRecord*, const std::string& text) {
        ++asked;
        EXPECT_EQ(text, "bir\nüç");
        return answer;
    };
    const char* ways[] = {"Ctrl+V", "Shift+Insert", "a drop", "the context menu"};
    for (int mode : {0, 1}) {
        for (int way : {0, 1, 3}) {
            for (int yes : {0, 1}) {
                SCOPED_TRACE(std::string(ways[way]) + (mode ? " (multi-line box)" : " (single-line box)") +
                             (yes ? ", accepted" : ", refused"));
                QWidget* box = box_for_mode(channel, mode);
                box->setFocus();
                edit_set_text(box, "");
                input_test_pump();
                ran().clear();
                asked = 0;
                answer = yes;
                bring_in(box, QString::fromUtf8("bir\nüç"), way);
                input_test_pump();
                EXPECT_EQ(asked, 1);
                const bool runs = yes && mode == 0;
                EXPECT_EQ(edit_get_text(channel->editbox.get()), yes && mode ? "bir\nüç" : "");
                const std::vector<std::string> lines = {said("bir"), said("üç")};
                EXPECT_EQ(ran(), runs ? lines : std::vector<std::string>());
            }
        }
    }
    // One line goes in without a question, by the menu as by the keys.
    for (int way : {0, 3}) {
        SCOPED_TRACE(ways[way]);
        QWidget* box = box_for_mode(channel, 0);
        edit_set_text(box, "");
        asked = 0;
        bring_in(box, QString::fromUtf8("tek satır"), way);
        input_test_pump();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(edit_get_text(channel->editbox.get()), "tek satır");
    }
}

// The middle button pastes the desktop's selection into a single-line box:
// lines ask first as they do by the keys, a refusal runs nothing, and one
// line goes in without a question.
TEST_F(EditboxTest, MiddleButtonPasteOfLinesAsksFirst)
{
    static int asked = 0;
    static int answer = 0;
    input_paste_confirm_hook = [](WindowRecord*, const std::string&) {
        ++asked;
        return answer;
    };
    struct Case {
        const char* what;
        const char* text;
        int answer;
        int asked;
        std::vector<std::string> ran;
        const char* left;
    };
    const Case cases[] = {
        {"lines refused", "bir ğ\niki ü\nüç ş", 0, 1, {}, ""},
        {"lines accepted", "bir ğ\niki ü", 1, 1, {said("bir ğ"), said("iki ü")}, ""},
        {"one line", "tek satır", 0, 0, {}, "tek satır"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* box = box_for_mode(channel, 0);
        box->setFocus();
        edit_set_text(box, "");
        input_test_pump();
        ran().clear();
        asked = 0;
        answer = c.answer;
        // The button's own path needs a desktop with a selection; the
        // paste it makes is this.
        auto* line = qobject_cast<EditLine*>(box);
        ASSERT_TRUE(line);
        line->pasteSelection(QString::fromUtf8(c.text));
        input_test_pump();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ran(), c.ran);
        EXPECT_EQ(edit_get_text(channel->editbox.get()), c.left);
    }
}

// A right click in a channel's input box (either box, either kind) offers
// the boxes' options dialog at the end of the box's menu, once however often
// the menu opens; the boxes of other windows do not offer it.
TEST_F(EditboxTest, AChannelsBoxesOfferTheirOptionsInTheirMenu)
{
    WindowRecord* query = input_test_open("biri", kWinQuery, 1, conn);
    ASSERT_TRUE(query && query->editbox.get());
    channel->editbox2_wanted = 1;
    struct Case {
        const char* what;
        WindowRecord* rec;
        int mode;    // the editbox mode
        int second;  // the second box
        bool offered;
    };
    const Case cases[] = {
        {"a single-line box", channel, 0, 0, true},
        {"the second box", channel, 0, 1, true},
        {"a multi-line box", channel, 1, 0, true},
        {"the second multi-line box", channel, 1, 1, true},
        {"a query's box", query, 0, 0, false},
        {"a query's multi-line box", query, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_for_mode(c.rec, c.mode);
        QWidget* box = c.second ? c.rec->editbox2.get() : c.rec->editbox.get();
        ASSERT_TRUE(box);
        for (int round = 0; round < 2; ++round) {
            // A multi-line box hears the mouse through its viewport.
            auto* rows = qobject_cast<QPlainTextEdit*>(box);
            QWidget* under = rows ? rows->viewport() : box;
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), under->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(under, &event);
            QMenu* menu = open_menu();
            ASSERT_TRUE(menu);
            const QList<QAction*> items = menu->findChildren<QAction*>("editboxOptions");
            ASSERT_EQ(items.size(), c.offered ? 1 : 0) << "round " << round;
            if (!c.offered) {
                menu->close();
                input_test_pump();
                continue;
            }
            QAction* options = items.front();
            EXPECT_EQ(options->text(), QString::fromUtf8("Düzenleme &Kutusu..."));
            EXPECT_EQ(menu->actions().back(), options) << "the last item";
            // Picked, the dialog shows this channel's settings.
            static bool shown;
            static bool enabled;
            shown = enabled = false;
            QTimer::singleShot(0, [] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!d)
                    return;
                shown = true;
                enabled = d->findChild<QCheckBox*>("101")->isChecked();
                d->reject();
            });
            menu->close();
            options->trigger();
            input_test_pump();
            EXPECT_TRUE(shown);
            EXPECT_TRUE(enabled) << "the second box is on for this channel";
        }
    }
}

// /editbox -q turns a channel's second box on (1), off (0) or the other way
// (2); with -o the text then goes into the box just made.
TEST_F(EditboxTest, EditboxCommandTurnsTheSecondBoxOnAndOff)
{
    WindowRecord* query = input_test_open("biri", kWinQuery, 1, conn);
    ASSERT_TRUE(query && query->editbox.get());
    struct Case {
        const char* line;
        bool second;
    };
    const Case cases[] = {
        {"/editbox -q1 #kest", true},
        {"/editbox -q1 #kest", true},
        {"/editbox -q2 #kest", false},
        {"/editbox -q2 #kest", true},
        {"/editbox -q0 #kest", false},
        {"/editbox -q0 #kest", false},
        {"/editbox -oq1 #kest ikinci kutu ğüş", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        input_test_pump();
        ASSERT_TRUE(win_is_record(channel));
        EXPECT_EQ(channel->editbox2.get() != nullptr, c.second);
        EXPECT_EQ(channel->editbox2_wanted != 0, c.second);
        ASSERT_TRUE(channel->editbox.get());
    }
    ASSERT_TRUE(channel->editbox2.get());
    EXPECT_EQ(edit_get_text(channel->editbox2.get()), "ikinci kutu ğüş");
    EXPECT_EQ(edit_get_text(channel->editbox.get()), "");
    // A query has no second box to turn on.
    run("/editbox -q1 biri sorgu");
    input_test_pump();
    EXPECT_FALSE(query->editbox2.get());
    EXPECT_EQ(query->editbox2_wanted, 0);
    EXPECT_EQ(edit_get_text(query->editbox.get()), "sorgu");
}

TEST_F(EditboxTest, ChangingTheModeKeepsTextAndSelection)
{
    channel->editbox2_wanted = 1;
    QWidget* box = box_for_mode(channel, 0);
    edit_set_text(box, "hello wörld");
    edit_set_sel(box, 7, 2);  // a selection made leftwards
    edit_set_text(channel->editbox2.get(), "second");
    edit_set_sel(channel->editbox2.get(), 3, 3);
    for (int mode : {2, 0, 1, 0}) {
        SCOPED_TRACE(mode);
        QWidget* now = box_for_mode(channel, mode);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(edit_kind(now), mode == 0 ? 1 : 2);
        EXPECT_EQ(edit_get_text(now), "hello wörld");
        EXPECT_EQ(edit_get_anchor(now), 7);
        EXPECT_EQ(edit_get_caret(now), 2);
        EXPECT_EQ(edit_get_text(channel->editbox2), "second");
        EXPECT_EQ(edit_get_caret(channel->editbox2), 3);
    }
}

// ---- A growing box: a line edit while its text is one line that fits ----

namespace {

// A multi-line box as a growing window had it in every case: the size,
// font and look of the window's box, wrapping at its width.
std::unique_ptr<EditBox> like_before(WindowRecord* rec, QWidget* box)
{
    auto multi = std::make_unique<EditBox>(nullptr, 0);
    multi->setAttribute(Qt::WA_DontShowOnScreen);
    multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    multi->setFont(box->font());
    editbox_set_sunken(multi.get(), rec->border_style == 3);
    editbox_set_top_line(multi.get(), edit_input(box)->top_line);
    multi->resize(box->size());
    multi->show();
    return multi;
}

}  // namespace

class GrowingBoxTest : public EditboxTest {
protected:
    void SetUp() override
    {
        EditboxTest::SetUp();
        channel->editbox2_wanted = 1;
        box_for_mode(channel, 2);
        win_layout(channel->hwnd.get(), kLayoutFull);
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 1);
        ASSERT_GT(box()->width(), 100) << "a window of a usable size";
        // The window active, its box holding the keyboard.
        QWidget* frame = channel->hwnd->window();
        frame->show();
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        box()->setFocus();
        input_test_pump();
        ASSERT_EQ(QApplication::focusWidget(), box());
    }
    QWidget* box(int second = 0) const
    {
        return second ? channel->editbox2.get() : channel->editbox.get();
    }
    // The window's growing box emptied (so a line edit again) and focused,
    // and a box multi-line from the start to compare it with; null when the
    // emptied box is not a line edit.
    std::unique_ptr<EditBox> empty_growing_box()
    {
        box_for_mode(channel, 2);
        edit_set_text(box(), "");
        input_test_pump();
        if (edit_kind(box()) != 1) {
            ADD_FAILURE() << "the emptied growing box is not a line edit";
            return nullptr;
        }
        box()->setFocus();
        return like_before(channel, box());
    }
    // The keys of the text, each to the box the window has at that moment.
    void type(const std::string& text, int second = 0)
    {
        for (char c : text) {
            QTest::keyClick(box(second), c);
            input_test_pump();
        }
    }
};

TEST_F(GrowingBoxTest, TypedPastItsWidthItBecomesMultiLineBeforeTheLineWouldScroll)
{
    box()->setFocus();
    auto before = like_before(channel, box());
    const std::string pattern = "kest wraps words ";
    int swapped_at = -1;
    int wrapped_at = -1;
    int offset = 0;  // where each kind puts its caret, in its own coordinates
    for (int n = 1; n <= 400 && (wrapped_at < 0 || n <= wrapped_at + 5); ++n) {
        SCOPED_TRACE(n);
        const char c = pattern[static_cast<std::size_t>(n - 1) % pattern.size()];
        QTest::keyClick(box(), c);
        QTest::keyClick(before.get(), c);
        input_test_pump();
        ASSERT_EQ(edit_get_text(box()), edit_get_text(before.get()));
        if (edit_kind(box()) == 1) {
            ASSERT_LT(swapped_at, 0) << "no way back while typing";
            // The line is where the multi-line box has it: not scrolled.
            const int apart = before->cursorRect().left() - edit_caret_rect(box()).left();
            if (n == 1)
                offset = apart;
            EXPECT_NEAR(apart, offset, 1);
        } else if (swapped_at < 0) {
            swapped_at = n;
        }
        if (wrapped_at < 0 && edit_line_count(before.get()) > 1)
            wrapped_at = n;
        // The window grows with the same key as it did.
        EXPECT_EQ(channel->editbox_lines, edit_line_count(before.get()));
        EXPECT_EQ(edit_get_caret(box()), n);
    }
    ASSERT_GT(wrapped_at, 0);
    EXPECT_GT(swapped_at, static_cast<int>(pattern.size())) << "a short line stays a line edit";
    EXPECT_LE(swapped_at, wrapped_at);
    EXPECT_EQ(QApplication::focusWidget(), box()) << "the focus went with the text";
    EXPECT_EQ(channel->last_focus.get(), box());

    // Back under the width, even to one character, it stays what it is.
    const int length = edit_get_length(box());
    for (int i = 1; i < length; ++i) {
        QTest::keyClick(box(), Qt::Key_Backspace);
        QTest::keyClick(before.get(), Qt::Key_Backspace);
    }
    input_test_pump();
    EXPECT_EQ(edit_get_length(box()), 1);
    EXPECT_EQ(edit_kind(box()), 2);
    EXPECT_EQ(channel->editbox_lines, 1);
    // Emptied by the user, Ctrl+Z still brings the text back as it did.
    QTest::keyClick(box(), Qt::Key_Backspace);
    QTest::keyClick(before.get(), Qt::Key_Backspace);
    input_test_pump();
    EXPECT_EQ(edit_get_length(box()), 0);
    QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(before.get(), Qt::Key_Z, Qt::ControlModifier);
    input_test_pump();
    EXPECT_GT(edit_get_length(box()), 0);
    EXPECT_EQ(edit_get_text(box()), edit_get_text(before.get()));
}

TEST_F(GrowingBoxTest, ItGrowsAndScrollsAsABoxThatWasMultiLineFromTheStart)
{
    // The same keys typed into the window's box as it comes (a line edit
    // that changes on the way) and into a box the user emptied (still the
    // multi-line box): the same box height, window layout and scrolling at
    // every key.
    struct Step {
        int lines;
        int height;
        int scrolled;
    };
    std::vector<Step> runs[2];
    const std::string pattern = "merhaba dunya bu uzun ";
    for (int multi = 0; multi < 2; ++multi) {
        SCOPED_TRACE(multi ? "multi-line from the start" : "a line edit at first");
        edit_set_text(box(), "");
        input_test_pump();
        if (multi) {
            edit_set_text(box(), std::string(300, 'q'));
            input_test_pump();
            QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box(), Qt::Key_Delete);
            input_test_pump();
        }
        ASSERT_EQ(edit_kind(box()), multi ? 2 : 1);
        box()->setFocus();
        for (int n = 0; n < 200; ++n) {
            QTest::keyClick(box(), pattern[static_cast<std::size_t>(n) % pattern.size()]);
            input_test_pump();
            auto* rows = qobject_cast<QPlainTextEdit*>(box());
            runs[multi].push_back({channel->editbox_lines, box()->height(),
                                   rows ? rows->verticalScrollBar()->value() : 0});
        }
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t n = 0; n < runs[0].size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(runs[0][n].lines, runs[1][n].lines);
        EXPECT_EQ(runs[0][n].height, runs[1][n].height);
        EXPECT_EQ(runs[0][n].scrolled, runs[1][n].scrolled);
    }
    EXPECT_GE(runs[0].back().lines, 3) << "the text took several rows";
    EXPECT_EQ(runs[0].front().lines, 1);
}

// The rows the box grew to hold are all in view, from the first: the box
// keeps the caret's row in view without scrolling the first row away,
// whether the text was typed or pasted, flat or sunken.
TEST_F(GrowingBoxTest, EveryRowItGrewForIsShownFromTheFirst)
{
    struct Case {
        const char* what;
        int border;
        bool paste;
    };
    const Case cases[] = {
        {"typed", 0, false},
        {"pasted", 0, true},
        {"typed into a sunken box", 3, false},
    };
    const std::string pattern = "merhaba dunya bu uzun ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel->border_style = c.border;
        box_for_mode(channel, 2);
        win_layout(channel->hwnd.get(), kLayoutFull);
        input_test_pump();
        box()->setFocus();
        int rows_seen = 0;
        for (int n = 0; n < 240; ++n) {
            SCOPED_TRACE(n);
            if (c.paste) {
                std::string text;
                for (int k = 0; k <= n; ++k)
                    text += pattern[static_cast<std::size_t>(k) % pattern.size()];
                edit_set_text(box(), "");
                input_test_pump();
                QApplication::clipboard()->setText(QString::fromStdString(text));
                QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
                n += 19;
            } else {
                QTest::keyClick(box(), pattern[static_cast<std::size_t>(n) % pattern.size()]);
            }
            input_test_pump();
            auto* rows = qobject_cast<QPlainTextEdit*>(box());
            if (!rows)
                continue;
            ASSERT_EQ(channel->editbox_lines, edit_line_count(box())) << "the box did not grow";
            rows_seen = std::max(rows_seen, channel->editbox_lines);
            EXPECT_EQ(rows->verticalScrollBar()->value(), 0) << "the first row is out of view";
            const QRect caret = rows->cursorRect();
            EXPECT_GE(caret.top(), 0);
            EXPECT_LE(caret.bottom(), rows->viewport()->height()) << "the caret is out of view";
        }
        EXPECT_GE(rows_seen, 3) << "the text took several rows";
    }
    channel->border_style = 0;
}

TEST_F(GrowingBoxTest, CaretSelectionAndFocusGoWithTheText)
{
    struct Case {
        const char* what;
        int way;         // 0 a key typed in the middle, 1 the window made narrower, 2 a paste
        int anchor, caret;
        int want_anchor, want_caret;
        const char* insert;   // what goes in at the caret
    };
    const Case cases[] = {
        {"a letter typed in the middle", 0, 5, 5, 6, 6, "x"},
        {"a letter at the end", 0, kEditEnd, kEditEnd, -1, -1, "x"},
        {"a line pasted over a shorter selection", 2, 6, 4, 9, 9, "paste"},
        {"the window narrowed, a selection made leftwards", 1, 12, 2, 12, 2, ""},
        {"the window narrowed, the caret at the end", 1, kEditEnd, kEditEnd, -1, -1, ""},
        {"a line pasted in the middle", 2, 4, 4, 9, 9, "paste"},
    };
    const QSize wide = channel->hwnd->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit_set_text(box(), "");
        box_for_mode(channel, 2);
        channel->hwnd->resize(wide);
        win_layout(channel->hwnd.get(), kLayoutFull);
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 1);
        const QString text = longest_kept(box(), QStringLiteral("abcdefghij "));
        ASSERT_GT(text.size(), 20);
        edit_set_text(box(), text.toStdString());
        edit_set_sel(box(), c.anchor, c.caret);
        box()->setFocus();
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 1) << "the text fits before";
        const bool focused = QApplication::focusWidget() == box();
        QWidget* line = box();
        if (c.way == 0) {
            QTest::keyClick(box(), c.insert[0]);
        } else if (c.way == 1) {
            channel->hwnd->resize(wide.width() * 2 / 3, wide.height());
            win_layout(channel->hwnd.get(), kLayoutFull);
        } else {
            QApplication::clipboard()->setText(QString::fromUtf8(c.insert));
            QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        }
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 2);
        EXPECT_NE(box(), line);
        QString want = text;
        int from = std::min(std::clamp(c.anchor, 0, int(text.size())), std::clamp(c.caret, 0, int(text.size())));
        int to = std::max(std::clamp(c.anchor, 0, int(text.size())), std::clamp(c.caret, 0, int(text.size())));
        if (c.way != 1)
            want.replace(from, to - from, QString::fromUtf8(c.insert));
        EXPECT_EQ(edit_get_qtext(box()), want);
        const int end = static_cast<int>(want.size());
        EXPECT_EQ(edit_get_anchor(box()), c.want_anchor < 0 ? end : c.want_anchor);
        EXPECT_EQ(edit_get_caret(box()), c.want_caret < 0 ? end : c.want_caret);
        if (focused) {
            EXPECT_EQ(QApplication::focusWidget(), box());
        }
        EXPECT_EQ(box()->property("controlId").toInt(), kCtlEditBox);
        // Laid out as the multi-line box's lines ask.
        EXPECT_EQ(channel->editbox_lines, edit_line_count(box()));
        if (c.way == 1) {
            // Narrowed, a box that held the text all along shows its first
            // row: so does this one, whatever its caret.
            auto* rows = qobject_cast<QPlainTextEdit*>(box());
            ASSERT_TRUE(rows);
            EXPECT_EQ(rows->verticalScrollBar()->value(), 0);
        }
    }
    channel->hwnd->resize(wide);
    win_layout(channel->hwnd.get(), kLayoutFull);
    input_test_pump();
    EXPECT_EQ(edit_kind(box()), 2) << "widened again, it stays what it is";
}

TEST_F(GrowingBoxTest, UndoAfterTheChangeActsAsTheMultiLineBoxDid)
{
    // Keys typed into the window's box and into a multi-line box as it was,
    // then Ctrl+Z (and Ctrl+Y) in both: the same text after each.
    struct Case {
        const char* what;
        std::string typed;   // past the width: the box changes on the way
        std::string more;    // typed after the change
        int undos;
        int redos;
    };
    const std::string long_line = [] {
        std::string s;
        while (s.size() < 200)
            s += "bir iki uc ";
        return s;
    }();
    const Case cases[] = {
        {"a long line, then Ctrl+Z", long_line, "", 1, 0},
        {"more typed after the change", long_line, "dort bes", 1, 0},
        {"Ctrl+Z twice", long_line, "alti", 2, 0},
        {"Ctrl+Z then Ctrl+Y", long_line, "yedi", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto before = empty_growing_box();
        ASSERT_TRUE(before);
        for (const std::string& keys : {c.typed, c.more}) {
            for (char k : keys) {
                QTest::keyClick(box(), k);
                QTest::keyClick(before.get(), k);
            }
            input_test_pump();
        }
        ASSERT_EQ(edit_kind(box()), 2);
        const std::string full = edit_get_text(box());
        for (int i = 0; i < c.undos; ++i) {
            QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(before.get(), Qt::Key_Z, Qt::ControlModifier);
        }
        for (int i = 0; i < c.redos; ++i) {
            QTest::keyClick(box(), Qt::Key_Y, Qt::ControlModifier);
            QTest::keyClick(before.get(), Qt::Key_Y, Qt::ControlModifier);
        }
        input_test_pump();
        EXPECT_EQ(edit_get_text(box()), edit_get_text(before.get()));
        if (c.redos == 0) {
            EXPECT_NE(edit_get_text(box()), full) << "Ctrl+Z took something back";
        }
        EXPECT_EQ(edit_kind(box()), 2) << "undone to empty, it stays: Ctrl+Y may follow";
    }
}

TEST_F(GrowingBoxTest, PastesAndDropsTakeTheMultiLineBoxsWay)
{
    input_test_script({"on *:INPUT:#kest:rec input $1-"});
    struct Case {
        const char* what;
        QString text;
        int kind;     // after it
        int lines;    // the window's box lines after it
    };
    const Case cases[] = {
        {"a short line stays in the line edit", QStringLiteral("mid"), 1, 1},
        {"two lines", QStringLiteral("one\ntwo"), 2, 2},
        {"lines broken by a carriage return", QStringLiteral("one\r\ntwo\rthree"), 2, 3},
        {"a line wider than the box", QString(300, QLatin1Char('m')), 2, -1},
        {"100,000 characters", QString(100000, QLatin1Char('z')), 2, -1},
    };
    const char* ways[] = {"Ctrl+V", "Shift+Insert", "a drop", "the context menu"};
    for (int way = 0; way < 4; ++way) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " by " + ways[way]);
            auto before = empty_growing_box();
            ASSERT_TRUE(before);
            ran().clear();
            bring_in(box(), c.text, way);
            QApplication::clipboard()->setText(c.text);
            QTest::keyClick(before.get(), Qt::Key_V, Qt::ControlModifier);
            input_test_pump();
            EXPECT_EQ(edit_kind(box()), c.kind);
            EXPECT_EQ(edit_get_qtext(box()), edit_get_qtext(before.get()));
            EXPECT_EQ(edit_get_qtext(box()), edit_plain_breaks(c.text));
            EXPECT_EQ(channel->editbox_lines,
                      c.lines > 0 ? c.lines : std::min(edit_line_count(before.get()), channel->editbox_lines));
            EXPECT_GE(channel->editbox_lines, 1);
            EXPECT_TRUE(ran().empty()) << "nothing runs before Enter";
        }
    }
}

TEST_F(GrowingBoxTest, EnterSendsAndTheBoxIsALineEditAgain)
{
    struct Case {
        const char* what;
        std::string text;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> ran;
    };
    const std::string wide(200, 'g');
    const Case cases[] = {
        {"a wide line", wide, Qt::NoModifier, {said(wide)}},
        {"two lines", "bir\niki", Qt::NoModifier, {said("bir"), said("iki")}},
        {"Ctrl+Enter", "/me " + wide, Qt::ControlModifier, {said("/me " + wide)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_for_mode(channel, 2);
        box()->setFocus();
        edit_set_text(box(), c.text);
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 2);
        ASSERT_GT(channel->editbox_lines, 1);
        const bool focused = QApplication::focusWidget() == box();
        ran().clear();
        QTest::keyClick(box(), Qt::Key_Return, c.mods);
        input_test_pump();
        EXPECT_EQ(ran(), c.ran);
        EXPECT_EQ(edit_kind(box()), 1);
        EXPECT_EQ(edit_get_text(box()), "");
        EXPECT_EQ(channel->editbox_lines, 1);
        if (focused) {
            EXPECT_EQ(QApplication::focusWidget(), box());
        }
        // The history has it: Up brings it back, of the kind it needs.
        QTest::keyClick(box(), Qt::Key_Up);
        input_test_pump();
        EXPECT_EQ(edit_get_text(box()), c.ran.size() > 1 ? "iki" : c.text);
        EXPECT_EQ(edit_kind(box()), c.ran.size() > 1 ? 1 : 2);
    }
    // Alt+Enter in the line edit breaks the line: the box turns multi-line.
    box_for_mode(channel, 2);
    edit_set_text(box(), "one");
    ran().clear();
    QTest::keyClick(box(), Qt::Key_Return, Qt::AltModifier);
    input_test_pump();
    EXPECT_EQ(edit_get_text(box()), "one\n");
    EXPECT_EQ(edit_kind(box()), 2);
    EXPECT_EQ(channel->editbox_lines, 2);
    EXPECT_TRUE(ran().empty());
}

// The question before a paste of many lines is a window of its own: while it
// is asked the frame is not active, and the lines go into the box (which
// becomes a multi-line one) before the frame is active again. The keyboard
// comes back to the box that holds them, as it does after any question; a
// box that did not have it (the nick list had) does not take it.
TEST_F(GrowingBoxTest, AKindChangedWhileAQuestionIsOpenKeepsTheKeyboardWhereItWas)
{
    static QPointer<QWidget> question;
    QWidget asking;
    asking.resize(200, 80);
    question = &asking;
    input_paste_confirm_hook = [](WindowRecord*, const std::string&) {
        question->show();
        question->activateWindow();
        QApplication::setActiveWindow(question);
        input_test_pump();
        return 1;
    };
    QWidget* frame = channel->hwnd->window();
    auto back_to_the_frame = [frame] {
        question->hide();
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        input_test_pump();
    };
    struct Case {
        const char* what;
        bool list_has_keys;  // the nick list had the keyboard
        bool by_script;      // the text set by a script, not pasted
    };
    const Case cases[] = {
        {"a paste into the box emptied by Enter", false, false},
        {"the same paste again", false, false},
        {"lines set by a script while the nick list has the keyboard", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines sent from a multi-line box: the box is a line edit again.
        box_for_mode(channel, 2);
        box()->setFocus();
        edit_set_text(box(), "bir\niki");
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 2);
        QTest::keyClick(box(), Qt::Key_Return);
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 1);
        ASSERT_EQ(QApplication::focusWidget(), box());
        QWidget* keys = box();
        if (c.list_has_keys) {
            ASSERT_TRUE(channel->listbox.get());
            channel->listbox->setFocus();
            input_test_pump();
            keys = channel->listbox.get();
            ASSERT_EQ(QApplication::focusWidget(), keys);
        }
        QWidget* line = box();
        if (c.by_script) {
            QApplication::setActiveWindow(question);
            question->show();
            input_test_pump();
            edit_set_text(box(), "üç\ndört\nbeş");
        } else {
            QApplication::clipboard()->setText(QStringLiteral("üç\ndört\nbeş"));
            QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        }
        input_test_pump();
        ASSERT_EQ(edit_kind(box()), 2);
        ASSERT_NE(box(), line) << "a box of the other kind took its place";
        back_to_the_frame();
        EXPECT_EQ(QApplication::focusWidget(), c.list_has_keys ? keys : box());
        if (!c.list_has_keys) {
            EXPECT_EQ(channel->last_focus.get(), box());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), 'x');
            input_test_pump();
            EXPECT_EQ(edit_get_qtext(box()), QStringLiteral("üç\ndört\nbeşx"));
        }
        edit_set_text(box(), "");
        input_test_pump();
    }
}

TEST_F(GrowingBoxTest, ScriptsSetAndReadEitherKind)
{
    input_test_script({"alias readbox rec $editbox(#kest) $len($editbox(#kest))"});
    const std::string wide(300, 's');
    struct Case {
        const char* what;
        std::string text;
        int kind;
    };
    const Case cases[] = {
        {"a long text", wide, 2},
        {"a short text after it", "short", 2},
        {"emptied", "", 1},
        {"a short text", "short", 1},
        {"a long text again", wide, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_test_recorded.clear();
        run("/editbox -a " + c.text);
        input_test_pump();
        EXPECT_EQ(edit_kind(box()), c.kind);
        EXPECT_EQ(edit_get_text(box()), c.text);
        run("/readbox");
        ASSERT_EQ(input_test_recorded.size(), 1u);
        EXPECT_EQ(input_test_recorded[0],
                  (c.text.empty() ? "" : c.text + " ") + std::to_string(c.text.size()));
    }
    // A selection set by a script lands in the multi-line box.
    run("/editbox -ab3e5 " + wide);
    input_test_pump();
    int from = -1, to = -1;
    EXPECT_EQ(edit_get_sel(box(), &from, &to), 3);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(edit_kind(box()), 2);
}

TEST_F(GrowingBoxTest, TheSecondBoxChangesOnItsOwn)
{
    ASSERT_TRUE(box(1));
    ASSERT_EQ(edit_kind(box(1)), 1);
    QWidget* first = box(0);
    edit_set_text(first, "kept");
    box(1)->setFocus();
    type(std::string(200, 'o'), 1);
    EXPECT_EQ(edit_kind(box(1)), 2);
    EXPECT_EQ(box(1)->property("controlId").toInt(), kCtlEditBox2);
    EXPECT_EQ(edit_get_text(box(1)), std::string(200, 'o'));
    EXPECT_EQ(box(0), first) << "the first box untouched";
    EXPECT_EQ(edit_get_text(box(0)), "kept");
    // Tab order as in a window made with them: first box, second, nick list
    // (a box's own parts between).
    auto next_after = [](QWidget* w) {
        QWidget* n = w->nextInFocusChain();
        while (n && w->isAncestorOf(n))
            n = n->nextInFocusChain();
        return n;
    };
    ASSERT_TRUE(channel->listbox.get());
    EXPECT_EQ(next_after(box(0)), box(1));
    EXPECT_EQ(next_after(box(1)), static_cast<QWidget*>(channel->listbox.get()));
    ran().clear();
    QTest::keyClick(box(1), Qt::Key_Return);
    input_test_pump();
    EXPECT_EQ(ran(), std::vector<std::string>{said(std::string(200, 'o'))});
    EXPECT_EQ(edit_kind(box(1)), 1);
    EXPECT_EQ(box(0), first);
    EXPECT_EQ(next_after(box(0)), box(1));
    EXPECT_EQ(next_after(box(1)), static_cast<QWidget*>(channel->listbox.get()));
}

}  // namespace
