// /echo, /linesep, /beep, /flash, /ebeeps, /events, /strip and /timestamp,
// checked through the printer's collector and the settings they change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/frame_proc.h"
#include "model/window_record.h"
#include "commands/output_commands.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "display/window_queries.h"
#include "platform/frame_timers.h"
#include "platform/platform_utils.h"
#include "script/exec/alias_lookup.h"
#include "script/exec/executor.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"

namespace {

// Counts calls to the beep seam; SetUp zeroes it, and the /beep test zeroes it again just before
// driving the timer by hand.
int beeps = 0;
// Installed as beep_play_hook in SetUp; the argument is ignored, so only the number of beeps can
// be checked.
void count_beep(int)
{
    ++beeps;
}

// What /flash asked the display for.
std::vector<FlashRequest> flashes;

// Set in SetUp to the widget of the "chat" record, so find_chat can hand that window back.
QWidget* chat_window = nullptr;
// Takes the place of output_hooks.dcc_chat_window: only the nick "bob" resolves. That is why
// "=bob" reaches the chat window while "=eve" finds nothing and /echo keeps it as text.
QWidget* find_chat(const std::string& nick, CommandCall&)
{
    return nick == "bob" ? chat_window : nullptr;
}

// Each test gets one connection with nine window records, one per kind the output commands tell
// apart, plus hooks that record flash requests and count beeps instead of reaching the display.
// TearDown puts the beep timer, hooks and strip setting back.
class OutputTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    // Made in SetUp and freed in TearDown only after every window record, since each record points
    // at it.
    Connection* conn = nullptr;
    std::map<std::string, WindowRecord*> win;  // by a short tag
    std::optional<TempSettingsDir> temp;  // the settings folder of the test
    // strip_setting_flags is a global that the strip tests overwrite; SetUp saves it here and
    // TearDown writes it back.
    int saved_strip = 0;

    void SetUp() override
    {
        // Runs before any make call, because make creates QWidgets.
        test_app();
        conn = conn_new(nullptr);
        ASSERT_NE(conn, nullptr);
        // Nine windows: status, channel, a private query named "nick", the message window, a DCC
        // chat "=bob", three custom windows (plain, picture, subtype 1) and a channel list. The
        // echo and linesep cases rely on each of these differing.
        make("status", "Status Window", kWinStatus, 0);
        make("chan", "#chan", kWinChannel, 0);
        make("query", "nick", kWinQuery, kQueryPrivate);
        make("msgs", "Message Window", kWinQuery, kQueryMessages);
        make("chat", "=bob", kWinQuery, kQueryDccChat);
        make("custom", "@win", kWinCustom, 0);
        // Marks the record as a picture window; the echo and linesep cases expect text for it to
        // go to the status window instead.
        make("pic", "@pic", kWinCustom, 0)->picture = 1;
        // Subtype 1 is the custom window that the echo case "a list-box window gives the status
        // window" sends to the status window.
        make("list", "@list", kWinCustom, 1);
        make("chanlist", "Channels List", kWinChanList, 0);
        // Must come after make("chat"), because find_chat hands back this pointer for "bob".
        chat_window = win["chat"]->hwnd.get();
        // No active window unless a case sets one, so -a falls back as the cases expect.
        win_active = nullptr;
        // Starts from default hooks so nothing set by an earlier test is left, then installs just
        // the chat lookup and the flash recorder.
        output_hooks = OutputHooks();
        output_hooks.dcc_chat_window = find_chat;
        flashes.clear();
        output_hooks.flash = [](const FlashRequest& r) { flashes.push_back(r); };
        // Collected lines and script error state are global; clearing them keeps earlier tests out
        // of the expectations.
        output_lines_clear();
        script_error_clear();
        beeps = 0;
        beep_play_hook = count_beep;
        saved_strip = strip_setting_flags;

        // The temporary settings folder /timestamp writes its keys into; the test stops at once if
        // it could not be made.
        temp.emplace("kest_output_");
        ASSERT_TRUE(temp->made());
    }

    void TearDown() override
    {
        // Stops any /beep still running and removes its handler, so a timer started by the beep
        // test cannot fire in a later test.
        frame_timer_stop(FRAME_TIMER_BEEP);
        frame_set_timer_handler(FRAME_TIMER_BEEP, nullptr);
        output_beep_remaining = 0;
        for (auto& [tag, rec] : win) {
            // The widget pointer is read before win_record_free, since the record is gone
            // afterwards; the test deletes each widget itself.
            QWidget* w = rec->hwnd.get();
            win_record_free(rec);
            delete w;
        }
        win.clear();
        win_active = nullptr;
        // Freed last among the objects, after the records that point at it.
        conn_free(conn);
        output_hooks = OutputHooks();
        strip_setting_flags = saved_strip;
        temp.reset();
    }

    // Makes a record bound to the fixture's connection with a fresh widget and files it under tag;
    // the tag is how expectations name windows.
    WindowRecord* make(const std::string& tag, const std::string& name, int type, int subtype)
    {
        WindowRecord* rec = win_record_new(1);
        rec->name = name;
        rec->type = type;
        rec->subtype = subtype;
        rec->conn = conn;
        rec->hwnd = new QWidget;
        win[tag] = rec;
        return rec;
    }

    // win.at throws on an unknown tag, so a typo in a case fails loudly instead of passing a null
    // window.
    QWidget* w(const std::string& tag) { return win.at(tag)->hwnd.get(); }

    // Reverse lookup from widget to tag: "none" for a null window, "?" for a widget the fixture
    // did not make, such as a main frame.
    std::string tag_of(QWidget* window)
    {
        for (auto& [tag, rec] : win)
            if (rec->hwnd.get() == window)
                return tag;
        return window ? "?" : "none";
    }

    // Runs a handler on the line cut at single blanks, in the window tagged
    // "current".
    int call(int (*handler)(CommandCall&), const std::string& line, int show = 1,
             const std::string& current = "chan")
    {
        // Builds the call as the command sees it: connection, show flag, current window, the whole
        // line and its tokens.
        CommandCall c;
        c.conn = conn;
        c.show = show;
        // An empty tag gives a null window, which the fallback and failure cases use.
        c.window = current.empty() ? nullptr : w(current);
        c.line = line;
        std::size_t start = 0;
        // Two blanks in a row give an empty token. For example, "timestamp -f  <HH:nn:ss>   x "
        // splits into "timestamp", "-f", "", "<HH:nn:ss>", "", "", "x", "". The expected format
        // "<HH:nn:ss> x" shows the command collapses these itself.
        for (;;) {
            std::size_t blank = line.find(' ', start);
            // npos as the length takes the rest of the line, so a trailing blank leaves an empty
            // last token.
            c.tokens.push_back(line.substr(start, blank == std::string::npos ? std::string::npos
                                                                              : blank - start));
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        return handler(c);
    }

    // The collected lines as "tag|kind|colour|text".
    std::vector<std::string> lines()
    {
        // Gives one string per collected line, so whole expectations compare at once and a failure
        // shows every field.
        std::vector<std::string> out;
        for (const OutputLine& l : output_lines()) {
            // A colour item by the name /color takes for it.
            std::string colour = std::to_string(l.colour);
            // Each name whose item has this value overwrites the one before it, so if two items
            // shared a value the later name in this list would be shown.
            for (const char* name : {"Background", "Info text", "Info2 text", "Listbox text", "Normal text", "Own text"}) {
                if (colour_item_value(colour_item_by_prefix(name)) == l.colour)
                    colour = name;
            }
            // Any kind other than print or echo is shown as "sep".
            const char* kind = l.kind == kOutputPrint ? "print" : l.kind == kOutputEcho ? "echo" : "sep";
            out.push_back(tag_of(l.window) + "|" + kind + "|" + colour + "|" + l.text);
        }
        return out;
    }

    // Reads a key from the "timestamp" section with "<absent>" as the default. A key that
    // /timestamp default removed therefore reads as "<absent>".
    std::string ini_value(const std::string& key)
    {
        std::string out;
        ini_read("timestamp", key.c_str(), "<absent>", out, kShortTextSize, std::string());
        return out;
    }
};

// ---- /echo ----

TEST_F(OutputTest, EchoTargetsColoursAndErrors)
{
    // result is what cmd_echo returns, printed is the expected lines from lines(), and error is
    // the script error text, "" when none was raised.
    struct Case {
        const char* name;
        const char* line;
        int show;
        const char* active;  // tag of the active window, "" for none
        int result;
        std::vector<std::string> printed;
        const char* error;
    };
    const Case cases[] = {
        {"nothing", "echo", 1, "", 1, {}, ""},
        {"a number alone", "echo 4", 1, "", 0, {}, "* /echo: Yetersiz veya eksik parametre"},
        {"plain text in the current window", "echo hello world", 1, "", 1,
         {"chan|print|Normal text|hello world"}, ""},
        {"a colour number", "echo 4 hi", 1, "", 1, {"chan|print|4|hi"}, ""},
        {"-5 is a colour", "echo -5 rest of it", 1, "", 1, {"chan|print|0|rest of it"}, ""},
        {"colour 16 gives 0", "echo 16 x", 1, "", 1, {"chan|print|0|x"}, ""},
        {"colour 99 is the Listbox text item", "echo 99 x", 1, "", 1,
         {"chan|print|Listbox text|x"}, ""},
        {"-x holds no switch letter", "echo -x hello", 1, "", 1,
         {"chan|print|Normal text|-x hello"}, ""},
        {"a lone dash is text", "echo - hello", 1, "", 1, {"chan|print|Normal text|- hello"}, ""},
        {"-s reads no window name", "echo -s #chan word", 1, "", 1,
         {"status|print|Normal text|#chan word"}, ""},
        {"-sa prints twice", "echo -sa hi", 1, "query", 1,
         {"status|print|Normal text|hi", "query|print|Normal text|hi"}, ""},
        {"-sa once when the active window is the status window", "echo -sa hi", 1, "status", 1,
         {"status|print|Normal text|hi"}, ""},
        {"-a without an active window", "echo -a hi", 1, "", 1, {"status|print|Normal text|hi"},
         ""},
        {"-d the message window", "echo -d hi", 1, "", 1, {"msgs|print|Normal text|hi"}, ""},
        {"-sad: d replaces a", "echo -sad hi", 1, "query", 1,
         {"status|print|Normal text|hi", "msgs|print|Normal text|hi"}, ""},
        {"-ad", "echo -ad hi", 1, "query", 1,
         {"query|print|Normal text|hi", "msgs|print|Normal text|hi"}, ""},
        {"a named window", "echo nick hi there", 1, "", 1, {"query|print|Normal text|hi there"},
         ""},
        {"window names ignore case", "echo @WIN hi", 1, "", 1, {"custom|print|Normal text|hi"}, ""},
        {"a name that names nothing is text", "echo nosuch hi", 1, "", 1,
         {"chan|print|Normal text|nosuch hi"}, ""},
        {"a named window needs text", "echo #chan", 1, "", 0, {},
         "* /echo: Yetersiz veya eksik parametre"},
        {"switches need text", "echo -s", 1, "", 0, {}, "* /echo: Yetersiz veya eksik parametre"},
        {"a DCC chat by nick", "echo =bob hi", 1, "", 1, {"chat|print|Normal text|hi"}, ""},
        {"an unknown chat is text", "echo =eve hi", 1, "", 1, {"chan|print|Normal text|=eve hi"},
         ""},
        {"a picture window gives the status window", "echo @pic hi", 1, "", 1,
         {"status|print|Normal text|hi"}, ""},
        {"a list-box window gives the status window", "echo @list hi", 1, "", 1,
         {"status|print|Normal text|hi"}, ""},
        {"-c by prefix", "echo -c inf hi", 1, "", 1, {"chan|print|Info text|hi"}, ""},
        {"-c quoted over tokens", "echo -c \"info2 text\" hi", 1, "", 1,
         {"chan|print|Info2 text|hi"}, ""},
        {"-c quoted, blanks collapsed", "echo -c \"  own   text \" hi", 1, "", 1,
         {"chan|print|Own text|hi"}, ""},
        {"-c replaces a colour number", "echo 4 -c nomatch hi", 1, "", 1,
         {"chan|print|Normal text|hi"}, ""},
        {"-c empty quotes match Background", "echo -c \"\" hi", 1, "", 1,
         {"chan|print|Background|hi"}, ""},
        {"-c missing quote", "echo -c \"info text hi", 1, "", 0, {}, "* /echo: Geçersiz parametre"},
        {"-c without text", "echo -c info", 1, "", 0, {}, "* /echo: Yetersiz veya eksik parametre"},
        {"-q with the show flag prints", "echo -q hi", 1, "", 1, {"chan|print|Normal text|hi"},
         ""},
        {"-q quiet", "echo -q hi", 0, "", 1, {}, ""},
        {"-q quiet before any error", "echo -q", 0, "", 1, {}, ""},
        {"without -q a quiet line still prints", "echo hi", 0, "", 1,
         {"chan|print|Normal text|hi"}, ""},
        {"-e separators", "echo -e hi", 1, "", 1,
         {"chan|sep|Info text|", "chan|print|Normal text|hi", "chan|sep|Info text|"}, ""},
    };
    // Every case runs with "chan" as the current window, so "chan" in an expectation means no
    // switch or name chose another window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output_lines_clear();
        script_error_clear();
        // "" in the table means no active window.
        win_active = std::string(c.active).empty() ? nullptr : w(c.active);
        EXPECT_EQ(call(cmd_echo, c.line, c.show), c.result);
        EXPECT_EQ(lines(), c.printed);
        // A case that must raise no error compares against "", so an error left by a passing case
        // would also fail it.
        EXPECT_EQ(script_error_state.text, c.error);
    }
}

// Both a current window that cannot take printed text (a channel list) and no current window at
// all send the line to the status window.
TEST_F(OutputTest, EchoCurrentWindowThatCannotPrintFallsBackToStatus)
{
    ASSERT_EQ(call(cmd_echo, "echo hi", 1, "chanlist"), 1);
    EXPECT_EQ(lines(), std::vector<std::string>({"status|print|Normal text|hi"}));
    output_lines_clear();
    ASSERT_EQ(call(cmd_echo, "echo hi", 1, ""), 1);
    EXPECT_EQ(lines(), std::vector<std::string>({"status|print|Normal text|hi"}));
}

TEST_F(OutputTest, EchoPrintOptions)
{
    struct Case {
        const char* line;
        EchoPrintOptions want;
    };
    // Arguments follow the field order below, with raise_activity last, so a row like opts(0, 7,
    // ...) reads as indent 7.
    auto opts = [](int wrap, int indent, int beep, int hl, int ts, int flash, int nolog, int msg,
                   int raise) {
        EchoPrintOptions o;
        o.wrap_mode = wrap;
        o.indent = indent;
        o.beep = beep;
        o.highlight_test = hl;
        o.timestamp = ts;
        o.flash = flash;
        o.no_log = nolog;
        o.message = msg;
        o.raise_activity = raise;
        return o;
    };
    // Switch letters combine in one token, and digits right after i are read as the indent. In
    // "-hi12tbg", for example, h gives wrap -1, i12 gives indent 12, then t, b and g set their
    // flags. A bare -i gives 2, and an oversized number is held to 1024. -v leaves every field
    // here unchanged.
    const Case cases[] = {
        {"echo plain", opts(0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -h x", opts(-1, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -t x", opts(0, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"echo -l x", opts(0, 0, 0, 2, 0, 0, 0, 0, 1)},
        {"echo -n x", opts(0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"echo -m x", opts(0, 0, 0, 0, 0, 0, 0, 3, 1)},
        {"echo -b x", opts(0, 0, 1, 0, 0, 0, 0, 0, 1)},
        {"echo -f x", opts(0, 0, 0, 0, 0, 1, 0, 0, 1)},
        {"echo -g x", opts(0, 0, 0, 0, 0, 0, 1, 0, 1)},
        {"echo -v x", opts(0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -i x", opts(0, 2, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -i7 x", opts(0, 7, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -i99999999999 x", opts(0, 1024, 0, 0, 0, 0, 0, 0, 1)},
        {"echo -hi12tbg x", opts(-1, 12, 1, 0, 1, 0, 1, 0, 1)},
        {"echo -mnfl x", opts(0, 0, 0, 2, 0, 1, 0, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        ASSERT_EQ(call(cmd_echo, c.line), 1);
        ASSERT_EQ(output_lines().size(), 1u);
        const EchoPrintOptions& o = output_lines()[0].options;
        EXPECT_EQ(o.wrap_mode, c.want.wrap_mode);
        EXPECT_EQ(o.indent, c.want.indent);
        EXPECT_EQ(o.beep, c.want.beep);
        EXPECT_EQ(o.highlight_test, c.want.highlight_test);
        EXPECT_EQ(o.timestamp, c.want.timestamp);
        EXPECT_EQ(o.flash, c.want.flash);
        EXPECT_EQ(o.no_log, c.want.no_log);
        EXPECT_EQ(o.message, c.want.message);
        EXPECT_EQ(o.raise_activity, c.want.raise_activity);
        std::string line = c.line;
        // Each line ends in " x", so the printed text must be just that last word, with no switch
        // left in it.
        EXPECT_EQ(output_lines()[0].text, line.substr(line.rfind(' ') + 1));
    }
    // -g also keeps the separators of -e out of the log.
    output_lines_clear();
    // -e adds a separator before and after the line, giving three collected lines; each must carry
    // no_log.
    ASSERT_EQ(call(cmd_echo, "echo -eg x"), 1);
    ASSERT_EQ(output_lines().size(), 3u);
    for (const OutputLine& l : output_lines())
        EXPECT_EQ(l.options.no_log, 1);
}

TEST_F(OutputTest, EchoStripsCodesBySettingWithR)
{
    // The literals are split because \x02 followed by 'b', or \x03 followed by '4', would
    // otherwise be read as one longer hex escape.
    const std::string coded = "\x02" "bold\x02 \x1funder\x1f \x03" "4red";
    struct Case {
        int flags;
        const char* sw;
        std::string text;
    };
    // Only -r applies the strip setting: with just kStripBold set, only the \x02 codes go; adding
    // kStripColour also drops \x03 with its digits. 15 sets every flag /strip knows, and -s with
    // 15 leaves the text untouched.
    const Case cases[] = {
        {kStripBold, "-r", "bold \x1funder\x1f \x03" "4red"},
        {kStripBold | kStripColour, "-r", "bold \x1funder\x1f red"},
        {15, "-r", "bold under red"},
        {15, "-s", coded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        output_lines_clear();
        strip_setting_flags = c.flags;
        ASSERT_EQ(call(cmd_echo, std::string("echo ") + c.sw + " " + coded), 1);
        ASSERT_EQ(output_lines().size(), 1u);
        EXPECT_EQ(output_lines()[0].text, c.text);
    }
}

TEST_F(OutputTest, EchoTextIsCutAtTheLineLength)
{
    // 5000 characters in, 4150 printed: the text is cut rather than refused, and cmd_echo still
    // returns 1.
    std::string big(5000, 'y');
    ASSERT_EQ(call(cmd_echo, "echo " + big), 1);
    ASSERT_EQ(output_lines().size(), 1u);
    EXPECT_EQ(output_lines()[0].text.size(), 4150u);
}

// ---- /linesep ----

TEST_F(OutputTest, LinesepTargets)
{
    struct Case {
        const char* line;
        const char* active;
        const char* target;
    };
    // An unknown switch such as -x is skipped but the window name after it is still read; -s wins
    // over a name. An unknown name keeps the current window, and a picture window or -a with no
    // active window gives the status window.
    const Case cases[] = {
        {"linesep", "", "chan"},
        {"linesep -s", "", "status"},
        {"linesep -a", "query", "query"},
        {"linesep -a", "", "status"},
        {"linesep @win", "", "custom"},
        {"linesep -x @win", "", "custom"},
        {"linesep nosuch", "", "chan"},
        {"linesep @pic", "", "status"},
        {"linesep -s @win", "", "status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        win_active = std::string(c.active).empty() ? nullptr : w(c.active);
        ASSERT_EQ(call(cmd_linesep, c.line), 1);
        // Each case collects exactly one line: a separator with empty text in the Info text
        // colour.
        EXPECT_EQ(lines(), std::vector<std::string>({std::string(c.target) + "|sep|Info text|"}));
    }
}

// ---- /beep ----

TEST_F(OutputTest, BeepCountsDelaysAndTheAllBeepsSwitch)
{
    // Sounds must be on, or /beep starts nothing, as the second half of the test shows.
    opt_set(OPT_SOUNDS_ENABLED, 1);
    struct Case {
        const char* line;
        int result;
        int remaining;
        int interval;  // -1: timer not running
    };
    // A delay of 0 or below gives an interval of 1. A count of 0, a negative count or a non-number
    // fails with 0 and leaves no timer.
    const Case cases[] = {
        {"beep 3 0", 1, 3, 1},
        {"beep 2 250", 1, 2, 250},
        {"beep 4 -7", 1, 4, 1},
        {"beep 0", 0, 0, -1},
        {"beep -2 10", 0, 0, -1},
        {"beep x", 0, 0, -1},
    };
    // The cases run in order without a reset, so each failing case also shows that the timer
    // started by the case before it was stopped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(call(cmd_beep, c.line), c.result);
        EXPECT_EQ(output_beep_remaining, c.remaining);
        EXPECT_EQ(frame_timer_interval(FRAME_TIMER_BEEP), c.interval);
    }

    // Three beeps, one per expiry, then the timer stops.
    ASSERT_EQ(call(cmd_beep, "beep 3 0"), 1);
    beeps = 0;
    // The tick is called directly, with no waiting on a real timer; five ticks for three beeps
    // check that the extra ticks beep no more.
    for (int i = 0; i < 5; ++i)
        output_beep_tick(FRAME_TIMER_BEEP);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(output_beep_remaining, 0);
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BEEP));

    // A new /beep stops the running one, even when it then does nothing.
    ASSERT_EQ(call(cmd_beep, "beep 5 10"), 1);
    opt_set(OPT_SOUNDS_ENABLED, 0);
    // With sounds off the call still succeeds but stops the earlier beep and leaves nothing
    // running, and a bare /beep does the same.
    ASSERT_EQ(call(cmd_beep, "beep 2 10"), 1);
    EXPECT_EQ(output_beep_remaining, 0);
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BEEP));
    ASSERT_EQ(call(cmd_beep, "beep"), 1);
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_BEEP));
    opt_set(OPT_SOUNDS_ENABLED, 1);

    // Without arguments the standard repeated beep starts.
    ASSERT_EQ(call(cmd_beep, "beep"), 1);
    EXPECT_TRUE(frame_timer_is_running(FRAME_TIMER_BEEP));
    EXPECT_EQ(output_beep_remaining, 0);
}

// ---- /flash ----

TEST_F(OutputTest, FlashSwitchesWindowAndTitle)
{
    struct Case {
        const char* line;
        bool flashes;
        const char* window;  // tag, "main" for the main window
        int sound;
        int beep_count;
        int repeat_count;
        const char* title;  // null: none
    };
    // Counts are stored one above what was given: -b2 gives beep_count 3 and -br2 repeat_count 3.
    // A -r number of 0, below 0 or missing before another letter cancels the flash, while a bare
    // -r flashes. Text after the switches becomes the title, starting with the window name as the
    // record spells it, or with a fixed prefix when no window is named.
    const Case cases[] = {
        {"flash", true, "main", 0, 0, 0, nullptr},
        {"flash -r0", false, "", 0, 0, 0, nullptr},
        {"flash -rb", false, "", 0, 0, 0, nullptr},
        {"flash -r-3", false, "", 0, 0, 0, nullptr},
        {"flash -r", true, "main", 0, 0, 0, nullptr},
        {"flash -br2", true, "main", 1, 0, 3, nullptr},
        {"flash -b2", true, "main", 1, 3, 0, nullptr},
        {"flash -b", true, "main", 1, 0, 0, nullptr},
        {"flash -w", true, "main", 2, 0, 0, nullptr},
        {"flash -b5w", true, "main", 2, 6, 0, nullptr},
        {"flash -b5w2", true, "main", 2, 3, 0, nullptr},
        {"flash -wb3", true, "main", 2, 0, 0, nullptr},
        {"flash -x", true, "main", 0, 0, 0, nullptr},
        {"flash #chan", true, "chan", 0, 0, 0, nullptr},
        {"flash -b1 #CHAN wake up", true, "chan", 1, 2, 0, "#chan wake up"},
        {"flash hello there", true, "main", 0, 0, 0, "Kest hello there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        flashes.clear();
        ASSERT_EQ(call(cmd_flash, c.line), 1);
        // A cancelled flash must not reach the hook at all, while cmd_flash still returns 1.
        if (!c.flashes) {
            EXPECT_TRUE(flashes.empty());
            continue;
        }
        ASSERT_EQ(flashes.size(), 1u);
        const FlashRequest& r = flashes[0];
        // The main window is whatever frame the program has (none in a
        // program that made no frame).
        QWidget* where = std::string(c.window) == "main" ? win_frame_handle() : w(c.window);
        EXPECT_EQ(r.window, where);
        EXPECT_EQ(r.sound_mode, c.sound);
        EXPECT_EQ(r.beep_count, c.beep_count);
        EXPECT_EQ(r.repeat_count, c.repeat_count);
        // has_title is an int flag, so the bool from the table is turned into 1 or 0.
        EXPECT_EQ(r.has_title, c.title ? 1 : 0);
        if (c.title) {
            EXPECT_EQ(r.title, c.title);
        }
    }
}

TEST_F(OutputTest, FlashTitleIsBounded)
{
    // A 3000-character title must come out at exactly 1024 characters and still start with the
    // window name and the text after it.
    ASSERT_EQ(call(cmd_flash, "flash #chan " + std::string(3000, 'z')), 1);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0].title.size(), 1024u);
    EXPECT_EQ(flashes[0].title.rfind("#chan zzz", 0), 0u);
}

// ---- /ebeeps, /events ----

TEST_F(OutputTest, OnOffSwitches)
{
    struct Case {
        int (*handler)(CommandCall&);
        OptionId option;
        int before;
        const char* line;
        int show;
        int after;
        std::vector<std::string> printed;
    };
    // The word is matched without regard to case, and show 0 hides the message while the option
    // still changes. With no word, /ebeeps only reports the current state. An unknown word left
    // /events on in the shown case.
    const Case cases[] = {
        {cmd_ebeeps, OPT_SOUNDS_ENABLED, 1, "ebeeps off", 1, 0,
         {"chan|echo|Info text|* Bütün beepler Kapalı"}},
        {cmd_ebeeps, OPT_SOUNDS_ENABLED, 0, "ebeeps ON", 1, 1,
         {"chan|echo|Info text|* Bütün beepler Açık"}},
        {cmd_ebeeps, OPT_SOUNDS_ENABLED, 0, "ebeeps maybe", 1, 0,
         {"chan|echo|Info text|* Bütün beepler Kapalı"}},
        {cmd_ebeeps, OPT_SOUNDS_ENABLED, 1, "ebeeps", 1, 1,
         {"chan|echo|Info text|* Bütün beepler Açık"}},
        {cmd_ebeeps, OPT_SOUNDS_ENABLED, 1, "ebeeps Off", 0, 0, {}},
        {cmd_events, OPT_REMOTE_EVENTS, 1, "events off", 1, 0,
         {"chan|echo|Info text|* Olaylar Kapali"}},
        {cmd_events, OPT_REMOTE_EVENTS, 0, "events on", 1, 1, {"chan|echo|Info text|* Olaylar Açık"}},
        {cmd_events, OPT_REMOTE_EVENTS, 1, "events x", 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        opt_set(c.option, c.before);
        ASSERT_EQ(call(c.handler, c.line, c.show), 1);
        EXPECT_EQ(opt(c.option), c.after);
        EXPECT_EQ(lines(), c.printed);
    }
    // Options are global, so both are put back on for the tests that follow.
    opt_set(OPT_SOUNDS_ENABLED, 1);
    opt_set(OPT_REMOTE_EVENTS, 1);
}

// ---- /strip ----

TEST_F(OutputTest, StripFlags)
{
    struct Case {
        int before;
        const char* line;
        int after;
        const char* printed;
    };
    // Letters add flags b=1, u=2, r=4 and c=8; a sign applies to the letters after it and carries
    // into later tokens, and bare letters add. For example, 3 with "-u+c" gives 3-2+8 = 9, while
    // "+b -b u" ends at 0 because "u" still follows the minus. Unknown letters are skipped, and
    // every call reports the result.
    const Case cases[] = {
        {15, "strip -burc", 0, "* Ayırıcı Kapalı"},
        {0, "strip -burc", 0, "* Ayırıcı Kapalı"},
        {2, "strip +b-u", 1, "* Ayırılan: Kalın"},
        {0, "strip burc", 15, "* Ayırılan: Kalın, Altıçizili, Ters, Renkli"},
        {0, "strip c+r", 12, "* Ayırılan: Ters, Renkli"},
        {3, "strip -u+c", 9, "* Ayırılan: Kalın, Renkli"},
        {5, "strip xyz", 5, "* Ayırılan: Kalın, Ters"},
        {3, "strip", 3, "* Ayırılan: Kalın, Altıçizili"},
        {0, "strip -b +u", 2, "* Ayırılan: Altıçizili"},
        {0, "strip +b -b u", 0, "* Ayırıcı Kapalı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        strip_setting_flags = c.before;
        ASSERT_EQ(call(cmd_strip, c.line), 1);
        EXPECT_EQ(strip_setting_flags, c.after);
        EXPECT_EQ(lines(), std::vector<std::string>({std::string("chan|echo|Info text|") + c.printed}));
    }
    output_lines_clear();
    // show 0 silences the report.
    ASSERT_EQ(call(cmd_strip, "strip b", 0), 1);
    EXPECT_TRUE(output_lines().empty());
}

// ---- /timestamp ----

TEST_F(OutputTest, TimestampGlobalAndFormats)
{
    struct Case {
        const char* line;
        int global_after;
        const char* format_after;
        const char* log_format_after;
        std::vector<std::string> printed;
    };
    // Global timestamps and both formats are set first because the cases depend on them and on
    // each other in order.
    opt_set(OPT_TIMESTAMP_EVENTS, 0);
    time_stamp_format = "[HH:nn]";
    time_log_stamp_format = "[HH:nn]";
    // An unknown word leaves the global setting as it was. -f and -g with no text only report the
    // current format. When both f and g appear, the later letter decides which format is set: "-fg
    // y" sets the log format and "-gaf z" sets the display format. s moves the report to the
    // status window.
    const Case cases[] = {
        {"timestamp", 0, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Global Zaman Gösterimi Kapalı"}},
        {"timestamp on", 1, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Global Zaman Gösterimi Açık"}},
        {"timestamp sideways", 1, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Global Zaman Gösterimi Açık"}},
        {"timestamp OFF", 0, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Global Zaman Gösterimi Kapalı"}},
        {"timestamp -x on", 1, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Global Zaman Gösterimi Açık"}},
        {"timestamp -f  <HH:nn:ss>   x ", 1, "<HH:nn:ss> x", "[HH:nn]",
         {"chan|echo|Info text|* Zaman Göstergesi Formatı: <HH:nn:ss> x"}},
        {"timestamp -f", 1, "[HH:nn]", "[HH:nn]",
         {"chan|echo|Info text|* Zaman Göstergesi Formatı: [HH:nn]"}},
        {"timestamp -g (ss)", 1, "[HH:nn]", "(ss)",
         {"chan|echo|Info text|* Loglarda Kullanılan Zaman Formatı: (ss)"}},
        {"timestamp -sf x", 1, "x", "(ss)",
         {"status|echo|Info text|* Zaman Göstergesi Formatı: x"}},
        {"timestamp -fg y", 1, "x", "y",
         {"chan|echo|Info text|* Loglarda Kullanılan Zaman Formatı: y"}},
        {"timestamp -gaf z", 1, "z", "y", {"chan|echo|Info text|* Zaman Göstergesi Formatı: z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        ASSERT_EQ(call(cmd_timestamp, c.line), 1);
        EXPECT_EQ(opt(OPT_TIMESTAMP_EVENTS), c.global_after);
        EXPECT_EQ(time_stamp_format, c.format_after);
        EXPECT_EQ(time_log_stamp_format, c.log_format_after);
        EXPECT_EQ(lines(), c.printed);
    }
    output_lines_clear();
    // Quiet: the setting still changes, but nothing is printed.
    ASSERT_EQ(call(cmd_timestamp, "timestamp off", 0), 1);
    EXPECT_EQ(opt(OPT_TIMESTAMP_EVENTS), 0);
    EXPECT_TRUE(output_lines().empty());
    // Both formats are globals, so they go back to their starting value.
    time_stamp_format = "[HH:nn]";
    time_log_stamp_format = "[HH:nn]";
}

TEST_F(OutputTest, TimestampPerWindow)
{
    struct Case {
        const char* line;
        int global;
        int result;
        std::map<std::string, int> modes;  // tag -> mode after
        std::map<std::string, std::string> keys;  // ini key -> value after
        std::vector<std::string> printed;
    };
    // Modes are 1 for on, 0 for off and 2 for default. default removes the ini key and reports the
    // global setting. Names match without regard to case, and the key uses the record's spelling.
    // A custom window is left alone with nothing printed, while a name with no window still writes
    // its key. -a with no active window uses the current window, and an unknown word only reports.
    // -e switches the status, channel, query, message and chat windows, writing keys such as
    // "ostatus", "nick" and "omessage".
    const Case cases[] = {
        {"timestamp on #chan", 0, 1, {{"chan", 1}}, {{"#chan", "on"}},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Açık"}},
        {"timestamp off #CHAN", 1, 1, {{"chan", 0}}, {{"#chan", "off"}},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Kapalı"}},
        {"timestamp default #chan", 1, 1, {{"chan", 2}}, {{"#chan", "<absent>"}},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Açık"}},
        {"timestamp default #chan", 0, 1, {{"chan", 2}}, {{"#chan", "<absent>"}},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Kapalı"}},
        {"timestamp on @win", 0, 1, {{"custom", 2}}, {{"@win", "<absent>"}}, {}},
        {"timestamp on #gone", 0, 1, {}, {{"#gone", "on"}},
         {"chan|echo|Info text|* Zaman Gösterimi #gone Açık"}},
        {"timestamp default #gone", 1, 1, {}, {{"#gone", "<absent>"}},
         {"chan|echo|Info text|* Zaman Gösterimi #gone Açık"}},
        {"timestamp maybe #gone", 1, 1, {}, {}, {}},
        {"timestamp -a off", 1, 1, {{"chan", 0}}, {{"#chan", "off"}},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Kapalı"}},
        {"timestamp -a maybe", 1, 1, {{"chan", 0}}, {},
         {"chan|echo|Info text|* Zaman Gösterimi #chan Kapalı"}},
        {"timestamp -s on", 0, 1, {{"status", 1}}, {{"ostatus", "on"}},
         {"status|echo|Info text|* Zaman Gösterimi Status Window Açık"}},
        {"timestamp -e", 0, 1, {{"status", 1}}, {}, {}},
        {"timestamp -e off", 0, 1,
         {{"status", 0}, {"chan", 0}, {"query", 0}, {"msgs", 0}, {"chat", 0}, {"custom", 2}},
         {{"ostatus", "off"}, {"nick", "off"}, {"omessage", "off"}},
         {"status|echo|Info text|* Zaman Gösterimi Status Window Kapalı",
          "chan|echo|Info text|* Zaman Gösterimi #chan Kapalı",
          "query|echo|Info text|* Zaman Gösterimi nick Kapalı",
          "msgs|echo|Info text|* Zaman Gösterimi Message Window Kapalı",
          "chat|echo|Info text|* Zaman Gösterimi =bob Kapalı"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output_lines_clear();
        // Each case sets the global first, since a default report prints the global state.
        opt_set(OPT_TIMESTAMP_EVENTS, c.global);
        ASSERT_EQ(call(cmd_timestamp, c.line), c.result);
        for (const auto& [tag, mode] : c.modes)
            EXPECT_EQ(win.at(tag)->timestamp, mode) << tag;
        for (const auto& [key, value] : c.keys)
            EXPECT_EQ(ini_value(key), value) << key;
        EXPECT_EQ(lines(), c.printed);
    }
    // The per-window form on no window record fails without a message.
    output_lines_clear();
    // -a with neither an active nor a current window returns 0 and prints nothing.
    EXPECT_EQ(call(cmd_timestamp, "timestamp -a on", 1, ""), 0);
    EXPECT_TRUE(output_lines().empty());
    opt_set(OPT_TIMESTAMP_EVENTS, 0);
}

} // namespace

// ---- Script errors ----

// The error of a run, also one raised three aliases deep, is shown once, in
// the run's window when that is a status, channel or query window; a DCC
// chat, a custom or a list window hands it to the status window of its
// connection.
TEST_F(OutputTest, AScriptErrorIsShownInTheRunsWindowOrItsStatusWindow)
{
    // Registers the commands so script_exec_line can find /echo by name.
    output_commands_register();
    // Static so the lambda below can reach it without a capture; a lambda with no captures
    // converts to the plain function pointer the hook takes.
    static std::vector<std::pair<QWidget*, std::string>> shown;
    script_echo_line = [](QWidget* window, const std::string& text, int) { shown.emplace_back(window, text); };
    const struct {
        const char* window;
        const char* shown_in;
    } cases[] = {
        {"status", "status"}, {"chan", "chan"},     {"query", "query"},       {"msgs", "msgs"},
        {"chat", "status"},   {"custom", "status"}, {"list", "status"},       {"chanlist", "status"},
    };
    // The status window that chat, custom, list and channel list runs hand their error to.
    conn->status_window = w("status");
    // The same error three aliases deep.
    alias_clear_all();
    // Each level has "| echo -s never" after it, so any step run after the failing "echo 4" would
    // show up in the collector.
    ASSERT_NE(alias_add("deep1 deep2 | echo -s never"), nullptr);
    ASSERT_NE(alias_add("deep2 deep3 | echo -s never"), nullptr);
    ASSERT_NE(alias_add("deep3 echo 4 | echo -s never"), nullptr);
    for (const char* line : {"echo 4 | echo -s never", "deep1 | echo -s never"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.window) + ": " + line);
            shown.clear();
            output_lines_clear();
            // A failed run returns 0 whether the error is raised at the top or three aliases deep.
            EXPECT_EQ(script_exec_line(w(c.window), line, nullptr, 1, nullptr, nullptr, conn), 0);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(tag_of(shown[0].first), c.shown_in);
            EXPECT_EQ(shown[0].second, "* /echo: Yetersiz veya eksik parametre");
            EXPECT_TRUE(lines().empty()) << "the run went on after the error";
            // Showing the error clears the pending error.
            EXPECT_FALSE(script_error_pending());
        }
    }
    // Aliases are global; clearing them keeps these out of other tests.
    alias_clear_all();
}
