// The window commands typed with real keys into a status window's editbox:
// custom windows made and changed by /window, their lines edited by the
// line commands and read back with $line, /clear, /renwin, /titlebar, /log,
// /debug and /url, and the errors they give. Files stay in a temporary
// settings folder; nothing reaches a network.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/url_entries.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_transfer.h"
#include "display/edit_control.h"
#include "display/list_box.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "program/subsystems.h"
#include "app/system_menu.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "tools/help_capture.h"
#include "platform/help_topics.h"
#include "script/exec/alias_lookup.h"
#include "model/window_record.h"
#include "bars/picture_files.h"
#include "commands/output_commands.h"
#include "commands/window_commands.h"
#include "core/ini.h"
#include "display/fonts.h"
#include "display/nick_list.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "app/frame_layout.h"
#include "app/startup.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "display/backgrounds.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "display/editbox.h"
#include "display/window_queries.h"
#include "platform/app_messages.h"
#include "display/logging.h"
#include "model/nick_list.h"
#include "display/text_area.h"
#include "display/window_lines.h"
#include "irc/link/traffic_log.h"
#include "script/exec/script_types.h"
#include "support/file_size_limit.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/display_probes.h"
#include "support/test_locales.h"

namespace {

namespace fs = std::filesystem;

// The switchbar and the treebar shown for one test, and put back as they were.
struct BarsShown {
    int bar = opt(OPT_SWITCHBAR_SHOWN), tree = opt(OPT_TREEBAR_SHOWN);
    BarsShown()
    {
        opt_set(OPT_SWITCHBAR_SHOWN, 1);
        opt_set(OPT_TREEBAR_SHOWN, 1);
    }
    ~BarsShown()
    {
        opt_set(OPT_SWITCHBAR_SHOWN, bar);
        opt_set(OPT_TREEBAR_SHOWN, tree);
    }
};

std::string read_text(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WindowCommands : public ::testing::Test {
protected:
    HookGuard hooks_;
    SavedValues<std::string, std::string> saved_{settings_dir, main_ini_path};
    SavedValues<std::string, std::string> saved_main_{main_settings.app_title, main_settings.log_dir};

    void SetUp() override
    {
        window_test_reset();
        dir = fs::temp_directory_path() / ("kest-wincmds-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "logs");
        settings_dir = dir.string() + "/";
        main_ini_path = (dir / "kest.ini").string();
        main_settings.log_dir.clear();  // the logs go to this folder's "logs/"
        app_install_subsystems();
        desktop_opened.clear();
        desktop_open_hook = [](const std::string& url) {
            desktop_opened.push_back(url);
            return 1;
        };
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
    }

    void TearDown() override
    {
        window_test_reset();
        fs::remove_all(dir);
    }

    // A DCC chat (or file-server chat) window with the peer's nick and the
    // chat's state.
    QPointer<QWidget> chat_window(int subtype, const std::string& nick, int state)
    {
        WindowOpenRequest req;
        req.name = (subtype == kQueryFserve ? "Serve " : "Chat ") + nick;
        req.type = kWinQuery;
        req.subtype = subtype;
        req.conn = conn;
        QWidget* hwnd = win_open(req);
        if (WindowRecord* rec = win_record_of(hwnd)) {
            DccChat& c = rec->state_slots.get(dcc_chat_slot);
            c.window = rec;
            c.conn = conn;
            c.nick = nick;
            c.state = state;
        }
        return QPointer<QWidget>(hwnd);
    }

    // Types the line into the status window's editbox and presses Enter.
    void type(const std::string& line)
    {
        shown_from = strlist_count(status->lines);
        QWidget* box = status->editbox.get();
        edit_set_text(box, "");
        QTest::keyClicks(box, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }

    // A line with letters the keys cannot type (ş, İ) put into the editbox
    // whole, then Enter.
    void enter(const std::string& line)
    {
        shown_from = strlist_count(status->lines);
        QWidget* box = status->editbox.get();
        edit_set_text(box, line);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    }

    // The same without the separator lines around it.
    std::string printed() const
    {
        std::string s;
        std::istringstream in(shown());
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                s += line + "\n";
        return s;
    }

    // The lines shown in the status window since the last typed line.
    std::string shown() const
    {
        std::string s;
        int i = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++i)
            if (i >= shown_from)
                s += n->text + "\n";
        return s;
    }

    // An identifier expression evaluated as a script would.
    std::string eval(const std::string& expr)
    {
        std::string text = expr;
        ident_eval_text(status->hwnd.get(), &text, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return text;
    }

    // Every printed line of a window, read through $line.
    std::vector<std::string> lines_of(const std::string& window)
    {
        std::vector<std::string> out;
        const int n = std::atoi(eval("$line(" + window + ",0)").c_str());
        for (int i = 1; i <= n; ++i)
            out.push_back(eval("$line(" + window + "," + std::to_string(i) + ")"));
        return out;
    }

    WindowRecord* window(const std::string& name) { return win_find_by_name(name, conn); }

    static inline std::vector<std::string> desktop_opened;
    fs::path dir;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
    int shown_from = 0;
};

using Lines = std::vector<std::string>;

// ---- Line commands on a text window ----

TEST_F(WindowCommands, LineCommandsEditATextWindowStepByStep)
{
    type("/window @t");
    WindowRecord* rec = window("@t");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->type, kWinCustom);
    EXPECT_EQ(rec->subtype, 0);

    struct Step {
        const char* typed;
        Lines after;
    };
    const Step steps[] = {
        {"/aline @t one", {"one"}},
        {"/aline @t two words", {"one", "two words"}},
        {"/aline @t three", {"one", "two words", "three"}},
        {"/iline @t 2 inserted", {"one", "inserted", "two words", "three"}},
        {"/iline @t 99 tail", {"one", "inserted", "two words", "three", "tail"}},
        {"/rline @t 1 first", {"first", "inserted", "two words", "three", "tail"}},
        {"/rline @t 50 nowhere", {"first", "inserted", "two words", "three", "tail"}},
        {"/aline -n @t three", {"first", "inserted", "two words", "three", "tail"}},
        {"/aline -n @t thre", {"first", "inserted", "two words", "three", "tail", "thre"}},
        {"/dline @t 2-3", {"first", "three", "tail", "thre"}},
        {"/dline @t 0", {"first", "three", "tail", "thre"}},
        {"/dline @t 9", {"first", "three", "tail", "thre"}},
        {"/dline @t 3-", {"first", "three"}},
        {"/dline @t 1", {"three"}},
        {"/dline @t 1", {}},
        {"/dline @t 1", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        type(s.typed);
        EXPECT_EQ(lines_of("@t"), s.after) << shown();
        EXPECT_EQ(rec->line_count, static_cast<int>(s.after.size()));
    }
}

TEST_F(WindowCommands, ClineColoursOnlyItsLineAndLineReportsIt)
{
    type("/window @c");
    type("/aline @c a");
    type("/aline 4 @c b");
    type("/aline @c c");
    EXPECT_EQ(eval("$line(@c,2).color"), "4");
    type("/cline 9 @c 1");
    EXPECT_EQ(eval("$line(@c,1).color"), "9");
    EXPECT_EQ(eval("$line(@c,2).color"), "4");
    EXPECT_NE(eval("$line(@c,3).color"), "9");
}

TEST_F(WindowCommands, WrappedLineCountsOnceAndGoesWhole)
{
    type("/window @w 0 0 160 200");
    WindowRecord* rec = window("@w");
    ASSERT_TRUE(rec);
    std::string long_text;
    for (int i = 0; i < 40; ++i)
        long_text += "word" + std::to_string(i) + " ";
    long_text.pop_back();
    type("/aline -p @w " + long_text);
    type("/aline @w after");
    wl_text_rewrap(rec);
    ASSERT_GT(rec->line_count, 2) << "the long line is cut into parts";
    EXPECT_EQ(eval("$line(@w,0)"), "2");
    EXPECT_EQ(eval("$line(@w,1)"), long_text);
    EXPECT_EQ(eval("$line(@w,2)"), "after");
    type("/iline @w 2 middle");
    EXPECT_EQ(lines_of("@w"), (Lines{long_text, "middle", "after"}));
    type("/dline @w 1");
    EXPECT_EQ(lines_of("@w"), (Lines{"middle", "after"}));
    EXPECT_EQ(rec->line_count, 2) << "every part of the line went";
}

TEST_F(WindowCommands, LinesPrintedElsewhereDoNotConfuseTheWalk)
{
    // The line walk remembers where it stopped; a line printed by /echo
    // between two commands must not make it count wrong.
    type("/window @m");
    for (int i = 1; i <= 6; ++i)
        type("/aline @m l" + std::to_string(i));
    EXPECT_EQ(eval("$line(@m,5)"), "l5");
    type("/echo @m echoed");
    EXPECT_EQ(eval("$line(@m,7)"), "echoed");
    type("/dline @m 2");
    EXPECT_EQ(lines_of("@m"), (Lines{"l1", "l3", "l4", "l5", "l6", "echoed"}));
    // A trim of the oldest lines shifts every number: the walk must see it.
    opt_set(OPT_BUFFER_LINES, 500);
    type("/clear @m");
    for (int i = 1; i <= 500; ++i)
        type("/aline @m n" + std::to_string(i));
    EXPECT_EQ(eval("$line(@m,400)"), "n400");
    type("/echo @m trimmed");
    EXPECT_EQ(eval("$line(@m,0)"), "500");
    EXPECT_EQ(eval("$line(@m,400)"), "n401");
    EXPECT_EQ(eval("$line(@m,500)"), "trimmed");
    type("/clear @m");
    EXPECT_EQ(eval("$line(@m,0)"), "0");
    type("/aline @m fresh");
    EXPECT_EQ(lines_of("@m"), (Lines{"fresh"}));
}

// A script that adds line after line to its window keeps the window within
// the buffer's maximum, as printed lines do: the oldest lines go, and line
// numbers count from the oldest line kept.
TEST_F(WindowCommands, AddedLinesKeepTheWindowWithinTheBufferMaximum)
{
    const int saved = opt(OPT_BUFFER_LINES);
    opt_set(OPT_BUFFER_LINES, 500);
    type("/window @g");
    for (int i = 1; i <= 700; ++i)
        type("/aline @g g" + std::to_string(i));
    EXPECT_EQ(eval("$line(@g,0)"), "500");
    EXPECT_EQ(eval("$line(@g,1)"), "g201");
    EXPECT_EQ(eval("$line(@g,250)"), "g450");
    EXPECT_EQ(eval("$line(@g,500)"), "g700");
    // Again, after a walk stopped in the middle: the numbers stay right.
    type("/aline @g g701");
    EXPECT_EQ(eval("$line(@g,0)"), "500");
    EXPECT_EQ(eval("$line(@g,250)"), "g451");
    EXPECT_EQ(eval("$line(@g,500)"), "g701");
    // A line put in the middle does not trim; the next added one takes the
    // window back to the maximum, the inserted line among the oldest.
    type("/iline @g 2 middle");
    EXPECT_EQ(eval("$line(@g,0)"), "501");
    EXPECT_EQ(eval("$line(@g,2)"), "middle");
    type("/aline @g g702");
    EXPECT_EQ(eval("$line(@g,0)"), "500");
    EXPECT_EQ(eval("$line(@g,1)"), "g203");
    EXPECT_EQ(eval("$line(@g,500)"), "g702");
    // A sorted window keeps the maximum too.
    type("/window -s @gs");
    for (int i = 1; i <= 600; ++i)
        type("/aline @gs s" + std::to_string(1000 + i));
    EXPECT_EQ(eval("$line(@gs,0)"), "500");
    EXPECT_EQ(eval("$line(@gs,500)"), "s1600");
    opt_set(OPT_BUFFER_LINES, saved);
}

TEST_F(WindowCommands, SortedTextWindowKeepsOrder)
{
    type("/window -s @s");
    for (const char* w : {"pear", "Apple", "fig", "banana"})
        type(std::string("/aline @s ") + w);
    EXPECT_EQ(lines_of("@s"), (Lines{"Apple", "banana", "fig", "pear"}));

    // Hundreds of lines in a scrambled order: each goes in at its place in
    // the alphabet, a line equal to others but for its case after them, one
    // that sorts first or last at the very top or bottom.
    type("/window -s @sm");
    const int n = 300;
    type("/aline @sm S042");
    for (int i = 0; i < n; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "s%03d", (i * 97) % n);
        type(std::string("/aline @sm ") + word);
    }
    type("/aline @sm S042");
    type("/aline @sm zz");
    type("/aline @sm a");
    Lines want = {"a"};
    for (int k = 0; k < n; ++k) {
        char word[8];
        std::snprintf(word, sizeof word, "s%03d", k);
        if (k == 42)
            want.push_back("S042");
        want.push_back(word);
        if (k == 42)
            want.push_back("S042");
    }
    want.push_back("zz");
    EXPECT_EQ(lines_of("@sm"), want);
    // The window's own order holds when lines are added to it again.
    type("/aline @sm s150");
    EXPECT_EQ(eval("$line(@sm,153)"), "s149");
    EXPECT_EQ(eval("$line(@sm,154)"), "s150");
    EXPECT_EQ(eval("$line(@sm,155)"), "s150");
    EXPECT_EQ(eval("$line(@sm,156)"), "s151");
}

// A window made with the sorted switch keeps one order in its text, its
// list and its side list: case ignored (both capital i's as "i"), and ç, ğ,
// ı, ö, ş, ü each right after the letter they are written on, as the
// alphabet has them; the same under every locale.
TEST_F(WindowCommands, SortedWindowsOrderTurkishLettersAsTheAlphabetCaseIgnored)
{
    struct Window {
        const char* made;
        const char* name;
        const char* list_switch;  // reaches the list with /aline
        const char* list_arg;     // the list flag of $line
    };
    const Window windows[] = {{"/window -s @sirametin", "@sirametin", "", ""},
                              {"/window -ls @siraliste", "@siraliste", "", ""},
                              {"/window -l10S @sirayan", "@sirayan", "-l ", ",1"}};
    const Lines words = {"zeynep", "Ahmet", "öykü", "çiğdem", "ceviz", "İlker", "ırmak", "dut", "Banana",
                         "apple", "şule", "sema", "ümit", "ufuk", "Zafer", "ılık", "ilik", "Ilgaz",
                         "İnci", "oya", "ğ", "gaz", "hoş"};
    const Lines sorted = {"Ahmet", "apple", "Banana", "ceviz", "çiğdem", "dut", "gaz", "ğ",
                          "hoş", "ılık", "ırmak", "Ilgaz", "ilik", "İlker", "İnci", "oya",
                          "öykü", "sema", "şule", "ufuk", "ümit", "Zafer", "zeynep"};
    for (const char* locale : test_locales::kNumberLocales) {
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(locale) + " " + w.name);
            type(std::string("/window -c ") + w.name);
            type(w.made);
            ASSERT_TRUE(window(w.name));
            for (const std::string& word : words)
                enter(std::string("/aline ") + w.list_switch + w.name + " " + word);
            Lines got;
            const std::string line = std::string("$line(") + w.name + ",";
            const int n = std::atoi(eval(line + "0" + w.list_arg + ")").c_str());
            for (int i = 1; i <= n; ++i)
                got.push_back(eval(line + std::to_string(i) + w.list_arg + ")"));
            EXPECT_EQ(got, sorted);
        }
    }
    EXPECT_EQ(shown(), "");
}

// ---- List boxes ----

// A sorted list orders its lines as shown: control codes play no part; a
// line changed by /rline moves to its place.
TEST_F(WindowCommands, SortedListsOrderLinesAsShown)
{
    struct Window {
        const char* made;
        const char* name;
        const char* list_switch;  // reaches the list with /aline and /rline
        const char* list_arg;     // the list flag of $line
    };
    const Window windows[] = {{"/window -ls @sirali", "@sirali", "", ""},
                              {"/window -l10S @yansirali", "@yansirali", "-l ", ",1"}};
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        type(w.made);
        ASSERT_TRUE(window(w.name));
        for (const char* item : {"pear", "$chr(3) $+ 4zebra", "Apple", "$chr(2) $+ mango $+ $chr(2)", "banana",
                                 "$chr(31) $+ Fig", "apple"})
            type(std::string("//aline ") + w.list_switch + w.name + " " + item);
        const auto order = [&] {
            std::vector<std::string> out;
            const std::string list = std::string("$line(") + w.name + ",";
            const int n = std::atoi(eval(list + "0" + w.list_arg + ")").c_str());
            for (int i = 1; i <= n; ++i)
                out.push_back(eval("$strip(" + list + std::to_string(i) + w.list_arg + "))"));
            return out;
        };
        EXPECT_EQ(order(), (Lines{"apple", "Apple", "banana", "Fig", "mango", "pear", "zebra"}));
        type(std::string("//rline ") + w.list_switch + w.name + " 6 $chr(3) $+ 12Ayva");
        EXPECT_EQ(order(), (Lines{"apple", "Apple", "Ayva", "banana", "Fig", "mango", "zebra"}));
        EXPECT_EQ(shown(), "");
    }
}

TEST_F(WindowCommands, ListBoxWindowTakesItemsSelectionAndColours)
{
    type("/window -l @L");
    WindowRecord* rec = window("@L");
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->subtype, 1);
    ASSERT_TRUE(rec->listbox.get());
    type("/aline @L one");
    type("/aline @L two");
    type("/aline -s @L three");
    type("/iline @L 1 zero");
    EXPECT_EQ(lines_of("@L"), (Lines{"zero", "one", "two", "three"}));
    EXPECT_EQ(eval("$line(@L,4).state"), "1");
    EXPECT_EQ(eval("$line(@L,1).state"), "0");
    type("/sline @L 2");
    EXPECT_EQ(eval("$line(@L,2).state"), "1");
    EXPECT_EQ(eval("$line(@L,4).state"), "0") << "a plain /sline selects only its item";
    type("/sline -r @L");
    EXPECT_EQ(eval("$line(@L,2).state"), "0");
    type("/cline 12 @L 99");
    EXPECT_EQ(eval("$line(@L,4).color"), "12") << "N beyond the end colours the last item";
    type("/rline @L 2 uno");
    type("/dline @L 3-");
    EXPECT_EQ(lines_of("@L"), (Lines{"zero", "uno"}));
    type("/aline -n @L uno");
    EXPECT_EQ(eval("$line(@L,0)"), "2");
}

// The list of a custom window, and its side list, hold several selected
// lines: -a adds a line to the selection, a plain /sline or -s selects only
// its line, -r takes one line out.
TEST_F(WindowCommands, CustomListsKeepSeveralLinesSelected)
{
    struct Window {
        const char* made;
        const char* name;
        const char* list_letter;  // the switch letter that reaches the list
        const char* list_arg;     // the list flag of $line
    };
    const Window windows[] = {{"/window -l @coklu", "@coklu", "", ""}, {"/window -l10 @yanli", "@yanli", "l", ",1"}};
    struct Step {
        const char* command;
        const char* letters;
        const char* rest;
        const char* selected;
    };
    const Step steps[] = {
        {"aline", "s", "bir", "1"},   {"aline", "a", "iki", "1 2"},  {"aline", "", "uc", "1 2"},
        {"sline", "a", "3", "1 2 3"}, {"sline", "r", "2", "1 3"},    {"sline", "a", "3", "1 3"},
        {"sline", "", "2", "2"},      {"aline", "s", "dort", "4"},  {"sline", "a", "1", "1 4"},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        type(w.made);
        ASSERT_TRUE(window(w.name));
        for (const Step& st : steps) {
            const std::string letters = std::string(w.list_letter) + st.letters;
            const std::string typed = std::string("/") + st.command + (letters.empty() ? "" : " -" + letters) + " " +
                                      w.name + " " + st.rest;
            SCOPED_TRACE(typed);
            type(typed);
            EXPECT_EQ(shown(), "");
            std::string selected;
            const std::string list = std::string("$line(") + w.name + ",";
            const int count = std::atoi(eval(list + "0" + w.list_arg + ")").c_str());
            for (int i = 1; i <= count; ++i)
                if (eval(list + std::to_string(i) + w.list_arg + ").state") == "1")
                    selected += (selected.empty() ? "" : " ") + std::to_string(i);
            EXPECT_EQ(selected, st.selected);
        }
        EXPECT_EQ(eval(std::string("$sline(") + w.name + ",0)"), "2");
        EXPECT_EQ(eval(std::string("$sline(") + w.name + ",2)"), "dort");
    }
}

// A line with formatting codes in a script window's list shows formatted:
// its colour code paints the text in that colour, and the code itself is not
// drawn; a line without codes keeps the list's own colour.
TEST_F(WindowCommands, ListLinesWithCodesShowFormatted)
{
    type("/window -l @renkli 10 10 300 200");
    WindowRecord* rec = window("@renkli");
    ASSERT_TRUE(rec && rec->listbox.get());
    ListBox* list = rec->listbox.get();
    list->show();
    type("//aline @renkli $chr(3) $+ 4KIRMIZI");
    type("/aline @renkli DUZ");
    type("//aline 4 @renkli $chr(3) $+ 12MAVI");
    window_test_pump();
    const QImage shot = list->grab().toImage();
    // Pixels of a row near one colour of the default palette (the glyphs'
    // edges are blended with the background).
    const auto pixels_of = [&](int row, const QColor& colour) {
        int count = 0;
        const QRect r = list->rowRect(row).intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                count += std::abs(c.red() - colour.red()) < 80 && std::abs(c.green() - colour.green()) < 80 &&
                         std::abs(c.blue() - colour.blue()) < 80;
            }
        return count;
    };
    const QColor red(255, 0, 0), blue(0, 0, 252);
    EXPECT_GT(pixels_of(0, red), 10) << "the colour code paints its row red";
    EXPECT_EQ(pixels_of(1, red), 0) << "a plain row keeps the list's colour";
    EXPECT_GT(pixels_of(2, blue), 10) << "the code in the text wins over the line's colour";
    EXPECT_EQ(pixels_of(2, red), 0);
    EXPECT_EQ(eval("$line(@renkli,1)"), "\x03" "4KIRMIZI") << "the line keeps its codes";
    EXPECT_EQ(shown(), "");
}

TEST_F(WindowCommands, SideListIsReachedOnlyWithItsSwitch)
{
    type("/window -l12 @side");
    WindowRecord* rec = window("@side");
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->subtype, 2);
    type("/aline -l @side nick1");
    type("/aline @side text line");
    EXPECT_EQ(eval("$line(@side,0,1)"), "1");
    EXPECT_EQ(eval("$line(@side,1,1)"), "nick1");
    EXPECT_EQ(eval("$line(@side,1)"), "text line");
    type("/clear -l @side");
    EXPECT_EQ(eval("$line(@side,0,1)"), "0");
    EXPECT_EQ(eval("$line(@side,1)"), "text line") << "clearing the side list leaves the text";
}

// With f the width and height are the client area's: the frame grows by
// its caption and borders around it, for a new window of each kind and for
// an existing one moved again; without f they are the frame's.
TEST_F(WindowCommands, SwitchFMakesWidthAndHeightTheClientArea)
{
    struct Case {
        const char* command;
        const char* name;
        QSize size;
        bool client;  // the size is the client area's (else the frame's)
    };
    const Case cases[] = {
        {"/window -pf @p 0 0 200 150", "@p", QSize(200, 150), true},
        {"/window -f @t 10 10 300 120", "@t", QSize(300, 120), true},
        {"/window @frame 0 0 200 150", "@frame", QSize(200, 150), false},
        // An existing window placed again, with and without f.
        {"/window -f @frame -1 -1 260 140", "@frame", QSize(260, 140), true},
        {"/window -f @t 10 10 300 120", "@t", QSize(300, 120), true},
        {"/window @t 10 10 300 120", "@t", QSize(300, 120), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        type(c.command);
        WindowRecord* rec = window(c.name);
        ASSERT_TRUE(rec && rec->hwnd.get());
        window_test_pump();
        QWidget* client = rec->hwnd.get();
        QWidget* frame = win_container(client);
        ASSERT_TRUE(frame);
        ASSERT_NE(frame, client) << "an MDI child has a frame around its client";
        if (c.client) {
            EXPECT_EQ(client->size(), c.size);
            EXPECT_GT(frame->height(), client->height()) << "the caption is outside the client area";
        } else {
            EXPECT_EQ(frame->size(), c.size);
            EXPECT_LT(client->height(), c.size.height());
        }
    }
}

TEST_F(WindowCommands, CustomWindowWithListAndEditboxLaysOut)
{
    type("/window -el20 @lay 10 10 400 300");
    WindowRecord* rec = window("@lay");
    ASSERT_TRUE(rec);
    ASSERT_TRUE(rec->text_area.get());
    ASSERT_TRUE(rec->listbox.get());
    ASSERT_TRUE(rec->editbox.get());
    QWidget* hwnd = rec->hwnd.get();
    win_layout(hwnd, kLayoutFull);
    window_test_pump();
    const QImage shot = hwnd->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QRect text = rec->text_area->geometry();
    const QRect list = rec->listbox->geometry();
    const QRect edit = rec->editbox->geometry();
    // Text on the left, the side list to its right, the editbox below both.
    EXPECT_LE(text.right(), list.left());
    EXPECT_GE(edit.top(), text.bottom());
    EXPECT_GE(edit.top(), list.bottom());
    EXPECT_GT(text.width(), list.width());
    EXPECT_GT(edit.width(), text.width());
}

// ---- /window itself ----

TEST_F(WindowCommands, WindowMadeOnceClosedOnceAndMovedKeepingSize)
{
    type("/window @once 5 5 300 200");
    type("/window @once");
    int count = 0;
    for (WindowRecord* r = win_list; r; r = r->next)
        count += r->name == "@once";
    EXPECT_EQ(count, 1);
    WindowRecord* rec = window("@once");
    ASSERT_TRUE(rec);
    const QRect before = win_container(rec->hwnd.get())->geometry();
    type("/window @once 40 30 -1 -1");
    const QRect after = win_container(rec->hwnd.get())->geometry();
    EXPECT_EQ(after.topLeft(), QPoint(40, 30));
    EXPECT_EQ(after.size(), before.size());
    type("/window -c @never");
    EXPECT_EQ(window("@never"), nullptr);
    EXPECT_EQ(shown(), "") << "closing a window that is not there is silent";
    type("/window -c @once");
    window_test_pump();
    EXPECT_EQ(window("@once"), nullptr);
}

// A window reports the place /window gave it, on the desktop as in the
// frame: its corner is where the command put it, also after a change of
// size alone, and writing back what it reports moves nothing, time after
// time. Minimised or hidden, it reports the place it comes back to.
TEST_F(WindowCommands, AWindowReportsThePlaceItWasGivenAndKeepsIt)
{
    for (const char* sw : {"-d ", ""}) {
        SCOPED_TRACE(*sw ? "desktop" : "frame");
        type(std::string("/window ") + sw + "@yer 100 120 300 200");
        WindowRecord* rec = window("@yer");
        ASSERT_TRUE(rec);
        ASSERT_EQ(rec->hwnd->isWindow(), *sw != 0);
        const std::string place = "$window(@yer).x $window(@yer).y $window(@yer).w $window(@yer).h";
        EXPECT_EQ(eval(place), "100 120 300 200");
        type("/window @yer -1 -1 320 220");
        EXPECT_EQ(eval(place), "100 120 320 220");
        type("/window @yer 140 -1");
        EXPECT_EQ(eval(place), "140 120 320 220");
        for (int i = 0; i < 3; ++i)
            type("//window @yer " + place);
        EXPECT_EQ(eval(place), "140 120 320 220");
        // Put away, it reports the place it comes back to.
        for (const char* away : {"/window -n @yer", "/window -r @yer", "/window -h @yer"}) {
            SCOPED_TRACE(away);
            type(away);
            EXPECT_EQ(eval(place), "140 120 320 220");
        }
        EXPECT_EQ(shown(), "");
        type("/window -c @yer");
        window_test_pump();
    }
}

// A window opened again without a place comes back where it was closed, on
// the desktop as in the frame, time after time.
TEST_F(WindowCommands, AWindowOpenedAgainComesBackWhereItWasClosed)
{
    for (const char* sw : {"-d ", ""}) {
        SCOPED_TRACE(*sw ? "desktop" : "frame");
        type(std::string("/window ") + sw + "@geri 100 120 300 200");
        const std::string place = "$window(@geri).x $window(@geri).y $window(@geri).w $window(@geri).h";
        ASSERT_EQ(eval(place), "100 120 300 200");
        for (int again = 1; again <= 2; ++again) {
            SCOPED_TRACE(again);
            type("/window -c @geri");
            window_test_pump();
            ASSERT_EQ(window("@geri"), nullptr);
            type(std::string("/window ") + sw + "@geri");
            ASSERT_TRUE(window("@geri"));
            EXPECT_EQ(eval(place), "100 120 300 200");
        }
        EXPECT_EQ(shown(), "");
        type("/window -c @geri");
        window_test_pump();
    }
}

// -R puts a window moved by a script back on the place saved when it was
// last closed, asked again as often as wanted; without a saved place, or on
// a new window, it changes nothing.
TEST_F(WindowCommands, SwitchRPutsTheWindowBackOnItsSavedPlace)
{
    for (const char* sw : {"-d ", ""}) {
        SCOPED_TRACE(*sw ? "desktop" : "frame");
        // A name of its own each time: the desktop window's saved place
        // would bring the frame's window out to the desktop.
        const std::string name = std::string("@kayit") + (*sw ? "d" : "f");
        const std::string place = "$window(" + name + ").x $window(" + name + ").y $window(" + name +
                                  ").w $window(" + name + ").h";
        type(std::string("/window ") + sw + name + " 110 90 300 200");
        // Nothing saved yet: the window stays where the script put it.
        type("/window -R " + name);
        EXPECT_EQ(eval(place), "110 90 300 200");
        type("/window -c " + name);
        window_test_pump();
        type(std::string("/window ") + sw + name + " 150 130 260 180");
        ASSERT_EQ(eval(place), "150 130 260 180");
        for (int again = 1; again <= 2; ++again) {
            SCOPED_TRACE(again);
            type("/window -R " + name);
            EXPECT_EQ(eval(place), "110 90 300 200");
            type("/window " + name + " 40 30 200 150");
            EXPECT_EQ(eval(place), "40 30 200 150");
        }
        EXPECT_EQ(eval("$window(" + name + ").mdi"), *sw ? "$false" : "$true");
        // A new window with -R opens where it is told.
        const std::string fresh = "@yeni" + name.substr(1);
        type(std::string("/window -R") + (*sw ? "d" : "") + " " + fresh + " 60 70 240 160");
        EXPECT_EQ(eval("$window(" + fresh + ").x $window(" + fresh + ").y $window(" + fresh + ").w $window(" +
                       fresh + ").h"),
                  "60 70 240 160");
        EXPECT_EQ(shown(), "");
        type("/window -c " + name);
        type("/window -c " + fresh);
        window_test_pump();
    }
}

// A position given to a minimised or maximised window is where it goes when
// it is restored: at once with -r, or by a later -r; without -r it keeps its
// state.
TEST_F(WindowCommands, PlacingAMinimisedOrMaximisedWindowMovesItsRestoredPlace)
{
    struct Case {
        const char* state_switch;
        int state;  // win_op_state after the switch
    };
    const Case cases[] = {{"-x", 2}, {"-n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state_switch);
        type("/window @yer 10 10 300 200");
        WindowRecord* rec = window("@yer");
        ASSERT_TRUE(rec);
        QWidget* hwnd = rec->hwnd.get();
        QWidget* frame = win_container(hwnd);
        type(std::string("/window ") + c.state_switch + " @yer");
        ASSERT_EQ(win_op_state(hwnd), c.state);
        type("/window @yer 40 50 200 100");
        EXPECT_EQ(win_op_state(hwnd), c.state) << "placing alone keeps the state";
        type("/window -r @yer");
        EXPECT_EQ(win_op_state(hwnd), 0);
        EXPECT_EQ(frame->geometry(), QRect(40, 50, 200, 100));
        type(std::string("/window ") + c.state_switch + " @yer");
        type("/window -r @yer 20 30 250 150");
        EXPECT_EQ(win_op_state(hwnd), 0);
        EXPECT_EQ(frame->geometry(), QRect(20, 30, 250, 150));
        type("/window -r @yer 60 70 -1 -1");
        EXPECT_EQ(frame->geometry(), QRect(60, 70, 250, 150)) << "a normal window just moves";
        // The frame's own restore button takes the place given as well.
        type(std::string("/window ") + c.state_switch + " @yer");
        type("/window @yer 15 25 -1 -1");
        frame->showNormal();
        window_test_pump();
        EXPECT_EQ(frame->geometry(), QRect(15, 25, 250, 150));
        EXPECT_EQ(shown(), "");
        type("/window -c @yer");
        window_test_pump();
    }
}

// /setlayer makes one MDI child see-through: its sub-window blends over the
// window behind it, the frame and the other windows stay opaque, and 255
// makes it opaque again. Above 254 counts as opaque, below 0 as 0.
TEST_F(WindowCommands, SetlayerMakesOneMdiChildSeeThrough)
{
    type("/window @back 0 0 400 300");
    type("/window @front 60 40 200 150");
    WindowRecord* back = window("@back");
    WindowRecord* front = window("@front");
    ASSERT_TRUE(back && front);
    QWidget* front_frame = win_container(front->hwnd.get());
    QWidget* back_frame = win_container(back->hwnd.get());
    ASSERT_FALSE(front_frame->isWindow()) << "an MDI child";
    QMdiArea* mdi = qobject_cast<QMdiArea*>(front_frame->parentWidget()->parentWidget());
    ASSERT_TRUE(mdi);
    win_op_activate(front->hwnd.get(), 1);
    window_test_pump();
    // A point of the front window's title bar, over the back window.
    const QPoint title = front_frame->mapTo(mdi->viewport(), QPoint(front_frame->width() / 2, 4));
    const QRgb opaque = mdi->viewport()->grab().toImage().pixel(title);
    const struct {
        const char* command;
        double opacity;  // -1: no effect, fully opaque
    } cases[] = {
        {"/setlayer 100 @front", 100 / 255.0},
        {"/setlayer -5 @front", 0.0},
        {"/setlayer 254 @front", 254 / 255.0},
        {"/setlayer 300 @front", -1},
        {"/setlayer 128 @front", 128 / 255.0},
        {"/setlayer 255 @front", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        type(c.command);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(front_frame->graphicsEffect());
        if (c.opacity < 0) {
            EXPECT_EQ(effect, nullptr);
            EXPECT_EQ(mdi->viewport()->grab().toImage().pixel(title), opaque);
        } else {
            ASSERT_TRUE(effect);
            EXPECT_NEAR(effect->opacity(), c.opacity, 1e-9);
        }
        if (std::string(c.command).find(" 128 ") != std::string::npos) {
            EXPECT_NE(mdi->viewport()->grab().toImage().pixel(title), opaque) << "the back window shows through";
        }
        EXPECT_EQ(back_frame->graphicsEffect(), nullptr);
        EXPECT_EQ(mdi->window()->windowOpacity(), 1.0);
    }
}

// /setlayer without a window makes the main window see-through, and it
// stays so when the main window is laid out again (a bar moved, shown or
// hidden, the window resized); only a new transparency setting replaces it.
TEST_F(WindowCommands, SetlayerOnTheMainWindowOutlastsItsLayout)
{
    // The test's main window is the program's frame for this test.
    QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = qobject_cast<QMainWindow*>(win_frame_handle());
    QMainWindow* main_window = frame_window.data();
    ASSERT_TRUE(main_window);
    const int saved = opt(OPT_TRANSPARENCY);
    for (const int percent : {0, 50}) {
        SCOPED_TRACE(percent);
        opt_set(OPT_TRANSPARENCY, percent);
        layer_apply(nullptr, 1);
        frame_layout();
        type("/setlayer 150");
        EXPECT_NEAR(main_window->windowOpacity(), 150 / 255.0, 0.01);
        frame_layout();
        main_window->resize(main_window->width() + 10, main_window->height());
        window_test_pump();
        frame_layout();
        EXPECT_NEAR(main_window->windowOpacity(), 150 / 255.0, 0.01);
        type("/setlayer 255");
        frame_layout();
        EXPECT_DOUBLE_EQ(main_window->windowOpacity(), 1.0);
    }
    // A new setting takes over from the command.
    type("/setlayer 150");
    opt_set(OPT_TRANSPARENCY, 20);
    layer_apply(nullptr, 1);
    frame_layout();
    EXPECT_NEAR(main_window->windowOpacity(), 204 / 255.0, 0.01);
    opt_set(OPT_TRANSPARENCY, saved);
    layer_apply(nullptr, 1);
    frame_window = saved_frame;
}

// F1 in a window runs its alias when there is one; without, it opens the
// help at the topic of the dialog active last (Shift+F1 at the contents).
TEST_F(WindowCommands, F1OpensTheLastDialogsHelpTopicUnlessAnAliasTakesIt)
{
    HelpCapture help;
    help_topic_current = 440;
    QWidget* box = status->editbox.get();
    auto press = [&](Qt::KeyboardModifiers mods) {
        HelpCapture::said().clear();
        QTest::keyClick(box, Qt::Key_F1, mods);
        window_test_pump();
        return HelpCapture::said();
    };
    EXPECT_EQ(press(Qt::NoModifier), HelpCapture::expected(440));
    EXPECT_EQ(press(Qt::ShiftModifier), HelpCapture::expected(0));
    alias_add("F1 echo -s from the alias");
    alias_add("sF1 echo -s from the shifted alias");
    EXPECT_TRUE(press(Qt::NoModifier).empty());
    EXPECT_NE(printed().find("from the alias"), std::string::npos) << printed();
    EXPECT_TRUE(press(Qt::ShiftModifier).empty());
    EXPECT_NE(printed().find("from the shifted alias"), std::string::npos) << printed();
    alias_remove("F1");
    alias_remove("sF1");
    help_topic_current = 0;
}

// Each line command's wrong words give its error and leave the lines alone:
// the words ending after the switches or the colour, a line number below 1
// or not a number, a window that is not there, and a channel's nick list,
// which takes only /cline and /sline.
TEST_F(WindowCommands, LineCommandErrorsLeaveTheLinesAlone)
{
    type("/window @t");
    type("/aline @t one");
    type("/aline @t two");
    WindowRecord* chan = window_test_open("#kest", kWinChannel, 0, conn);
    ASSERT_TRUE(chan && chan->listbox.get());
    nicklist_update("alice", chan, kNickAddOrChange, 1);
    const Lines before = {"one", "two"};
    ASSERT_EQ(lines_of("@t"), before);
    struct Case {
        const char* typed;
        const char* error;
    } cases[] = {
        {"/aline -s", "* /aline: Yetersiz veya eksik parametre"},
        {"/aline -s 4", "* /aline: Yetersiz veya eksik parametre"},
        {"/aline 4", "* /aline: Yetersiz veya eksik parametre"},
        {"/iline @t 0 x", "* /iline: Geçersiz parametre"},
        {"/iline @t two x", "* /iline: Geçersiz parametre"},
        {"/rline @t 0 x", "* /rline: Geçersiz parametre"},
        {"/dline @t x", "* /dline: Geçersiz parametre"},
        {"/dline @t 1-x", "* /dline: Geçersiz parametre"},
        {"/cline 4 @t 0", "* /cline: Geçersiz parametre"},
        {"/sline @t 0", "* /sline: Geçersiz parametre"},
        {"/aline @nowhere text", "* /aline: Geçersiz pencere"},
        {"/aline #kest hi", "* /aline: Geçersiz parametre"},
        {"/dline #kest 1", "* /dline: Geçersiz parametre"},
        {"/cline 4 #kest 2", "* /cline: Geçersiz parametre"},
        {"/sline #kest", "* /sline: Yetersiz veya eksik parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
        EXPECT_EQ(lines_of("@t"), before);
    }
    EXPECT_EQ(nicklist_find(chan, "alice")->extra[kNickColour], 99);
    // The nick list's one line is reached by number; the next is not there.
    type("/cline 4 #kest 1");
    EXPECT_EQ(shown().find("Geçersiz"), std::string::npos) << shown();
    EXPECT_EQ(nicklist_find(chan, "alice")->extra[kNickColour], 4);
}

// A script's list window lays its lines' columns out at its tab stops: the
// stops given at its making, 8, 16, ... without any, and new ones given to
// the window later with a bare -t.
TEST_F(WindowCommands, AListWindowsColumnsFollowItsTabStops)
{
    type("/window -l -t10 @cols");
    type("/window -l @plain");
    type("//aline @cols a $+ $chr(9) $+ x");
    type("//aline @plain a $+ $chr(9) $+ x");
    ListBox* cols = window("@cols") ? window("@cols")->listbox.get() : nullptr;
    ListBox* plain = window("@plain") ? window("@plain")->listbox.get() : nullptr;
    ASSERT_TRUE(cols && plain) << shown();
    ASSERT_EQ(cols->rowTextBytes(0), "a\tx");
    const QFontMetrics fm(cols->font());
    const int unit = std::max(5, (fm.maxWidth() + fm.averageCharWidth()) / 2);
    const int x = QFontMetricsF(cols->font()).horizontalAdvance(QStringLiteral("x"));
    EXPECT_NEAR(cols->widestRow(), 10 * unit + x, 1);
    EXPECT_NEAR(plain->widestRow(), 8 * unit + x, 1) << "the stops every window starts with";
    // A coloured column takes the room of its text alone.
    type("/dline @cols 1");
    type("//aline @cols a $+ $chr(9) $+ $chr(3) $+ 4x");
    EXPECT_NEAR(cols->widestRow(), 10 * unit + x, 1);
    type("/window -t @cols 20");
    EXPECT_NEAR(cols->widestRow(), 20 * unit + x, 1);
    EXPECT_NEAR(plain->widestRow(), 8 * unit + x, 1) << "another window's stops stay";
}

TEST_F(WindowCommands, WindowSwitchesReachTheRequest)
{
    type("/window -t4,4,2,30 @tabs");
    WindowRecord* rec = window("@tabs");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->tab_stops[0], 4);
    EXPECT_EQ(rec->tab_stops[1], 5) << "a stop not above its predecessor becomes predecessor + 1";
    EXPECT_EQ(rec->tab_stops[2], 6);
    EXPECT_EQ(rec->tab_stops[3], 30);
    EXPECT_EQ(rec->tab_stops[4], 0);
    type("/window -k @hid");
    ASSERT_TRUE(window("@hid"));
    EXPECT_EQ(win_op_title(window("@hid")->hwnd.get()), "hid");
    type("/titlebar @hid some text");
    EXPECT_EQ(win_op_title(window("@hid")->hwnd.get()), "hid some text");
    type("/window -k1 @hid");
    EXPECT_EQ(win_op_title(window("@hid")->hwnd.get()), "@hid some text");
    // Trailing words: a popup file, a font and size, an icon file and index.
    QImage pixels(16, 16, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(QString::fromStdString((dir / "win.ico").string()), "PNG"));
    std::ofstream(dir / "menu.txt") << "item:/echo x\n";
    type("/window @ic menu.txt Courier New 14 win.ico 0");
    WindowRecord* ic = window("@ic");
    ASSERT_TRUE(ic) << shown();
    EXPECT_TRUE(ic->icon && !ic->icon->isNull());
    EXPECT_EQ(ic->popup_file, (dir / "menu.txt").string());
    EXPECT_EQ(ic->font_face, "Courier New");
    EXPECT_EQ(ic->font_size, 14);
    type("/window -e @ed /say");
    ASSERT_TRUE(window("@ed") && window("@ed")->editbox.get());
    EXPECT_EQ(edit_get_text(window("@ed")->editbox), "/say ");
}

// The icon of a custom window is read as every other picture is: a BMP file
// cut short or broken, under an icon file's name, is refused (the window
// keeps the icon it had) where it showed the memory's old contents.
TEST_F(WindowCommands, CutAndBrokenIconFilesAreRefused)
{
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 200));
    ASSERT_TRUE(picture_files::write_bmp((dir / "whole.bmp").string(), blue));
    std::string bytes;
    {
        std::ifstream in(dir / "whole.bmp", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 200u);
    QImage green(32, 32, QImage::Format_ARGB32);
    green.fill(qRgb(0, 150, 0));
    ASSERT_TRUE(green.save(QString::fromStdString((dir / "yeşil.ico").string()), "ICO"));
    std::string ico;
    {
        std::ifstream in(dir / "yeşil.ico", std::ios::binary);
        ico.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string far_rows = bytes;
    far_rows[10] = static_cast<char>(0xF0);  // the rows start past the end
    far_rows[11] = static_cast<char>(0xFF);
    struct File {
        const char* name;
        std::string data;
        QRgb colour;  // 0: refused
    } files[] = {
        {"iyi resim.ico", bytes, qRgb(0, 0, 200)},
        {"kesik ğüşıöç.ico", bytes.substr(0, bytes.size() / 2), 0},
        {"kısa.ico", bytes.substr(0, bytes.size() - 40 * 3), 0},
        {"başlık.ico", bytes.substr(0, 54), 0},
        {"uzak.ico", far_rows, 0},
        {"kesik simge.ico", ico.substr(0, ico.size() / 2), 0},
    };
    auto centre = [](const QIcon& icon) {
        const QImage img = icon.pixmap(32, 32).toImage();
        return img.isNull() ? 0u : img.pixel(img.width() / 2, img.height() / 2) | 0xFF000000u;
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::ofstream(dir / f.name, std::ios::binary) << f.data;
        const std::string name = std::string("\"") + f.name + "\"";
        // A new window with the file, then one that had a good icon.
        type("/window -c @ikon");
        enter("/window @ikon " + name + " 0");
        WindowRecord* rec = window("@ikon");
        ASSERT_TRUE(rec) << shown();
        if (f.colour) {
            ASSERT_TRUE(rec->icon && !rec->icon->isNull());
            EXPECT_EQ(centre(*rec->icon), f.colour);
            continue;
        }
        EXPECT_FALSE(rec->icon && !rec->icon->isNull());
        enter("/window @ikon \"yeşil.ico\" 0");
        ASSERT_TRUE(rec->icon && !rec->icon->isNull());
        EXPECT_EQ(centre(*rec->icon), qRgb(0, 150, 0));
        enter("/window @ikon " + name + " 0");
        ASSERT_TRUE(rec->icon && !rec->icon->isNull());
        EXPECT_EQ(centre(*rec->icon), qRgb(0, 150, 0)) << "the icon it had stays";
    }
    type("/window -c @ikon");
}

TEST_F(WindowCommands, PictureFlagReachesThePictureSeamOnlyWhereAllowed)
{
    static std::vector<std::string> made;
    made.clear();
    WindowKind recording;
    recording.make = [](WindowRecord* rec) {
        made.push_back(rec->name);
        return 1;
    };
    ScopedWindowKind scoped(kWinKindPicture, 0, recording);
    type("/window -p @pic");
    type("/window -lp @plist");
    type("/window -l20p @pside");
    EXPECT_EQ(made, (std::vector<std::string>{"@pic", "@pside"})) << "a plain list box window is no picture";
    ASSERT_TRUE(window("@pic"));
    EXPECT_EQ(window("@pic")->picture, 1);
    type("/aline @pic text");
    EXPECT_NE(shown().find("* /aline: Geçersiz pencere"), std::string::npos) << shown();
    type("/savebuf @pic never.txt");
    EXPECT_NE(shown().find("* /savebuf: Geçersiz pencere"), std::string::npos) << shown();
    EXPECT_FALSE(fs::exists(dir / "never.txt"));
}

TEST_F(WindowCommands, NickListLinesAreColouredAndSelectedByNumberOrName)
{
    WindowRecord* chan = window_test_open("#kest", kWinChannel, 0, conn);
    ASSERT_TRUE(chan && chan->listbox.get());
    nicklist_update("alice", chan, kNickAddOrChange, nicklist_prefix_bit(conn, '@'));
    nicklist_update("bob", chan, kNickAddOrChange, 1);
    nicklist_update("carol", chan, kNickAddOrChange, 1);
    EXPECT_EQ(eval("$line(#kest,0,1)"), "3");
    EXPECT_EQ(eval("$line(#kest,1,1)"), "alice") << "the nick without its prefix";
    type("/cline 4 #kest bob");
    EXPECT_EQ(nicklist_find(chan, "bob")->extra[kNickColour], 4);
    EXPECT_EQ(nicklist_find(chan, "bob")->extra[kNickColourState], 1);
    EXPECT_EQ(nicklist_find(chan, "carol")->extra[kNickColour], 99) << "only bob changed";
    type("/cline -m 6 #kest 3");
    EXPECT_EQ(nicklist_find(chan, "carol")->extra[kNickColour], 6);
    EXPECT_EQ(nicklist_find(chan, "carol")->extra[kNickColourState], 2);
    type("/cline #kest bob");
    EXPECT_EQ(nicklist_find(chan, "bob")->extra[kNickColour], 99) << "no colour removes it";
    type("/sline #kest 1");
    EXPECT_EQ(eval("$line(#kest,1,1).state"), "1");
    type("/sline -a #kest bob");
    EXPECT_EQ(eval("$line(#kest,1,1).state"), "1");
    EXPECT_EQ(eval("$line(#kest,2,1).state"), "1");
    type("/sline -r #kest alice");
    EXPECT_EQ(eval("$line(#kest,1,1).state"), "0");
    EXPECT_EQ(eval("$line(#kest,2,1).state"), "1");
    type("/aline #kest text");
    EXPECT_NE(shown().find("* /aline: Geçersiz parametre"), std::string::npos) << shown();
    type("/dline #kest 1");
    EXPECT_NE(shown().find("* /dline: Geçersiz parametre"), std::string::npos) << shown();
    EXPECT_EQ(eval("$line(#kest,0,1)"), "3");
}

TEST_F(WindowCommands, OutOfRangeNumbersAndBrokenQuotesAreHandled)
{
    std::ofstream(dir / "two.txt") << "x\ny\n";
    type("/window @h");
    type("/aline @h a");
    type("/aline @h b");
    struct Case {
        const char* typed;
        const char* error;  // empty: none
        Lines after;
    };
    const Case cases[] = {
        {"/aline -c99999999999999 @h c", "", {"a", "b", "c"}},
        {"/iline @h 99999999999999999999 d", "", {"a", "b", "c", "d"}},
        {"/rline @h -5 x", "* /rline: Geçersiz parametre", {"a", "b", "c", "d"}},
        {"/dline @h 3-99999999999999", "", {"a", "b"}},
        {"/dline @h -3", "", {"a", "b"}},
        {"/dline @h x-y", "* /dline: Geçersiz parametre", {"a", "b"}},
        {"/sline @h 9999", "", {"a", "b"}},
        {"/loadbuf 99999999999 @h two.txt", "", {"a", "b", "x", "y"}},
        {"/window \"@unclosed", "* /window: Geçersiz parametre", {"a", "b", "x", "y"}},
        {"/window -t99999999999,-5 @h", "", {"a", "b", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        if (*c.error)
            EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
        else
            EXPECT_EQ(shown(), "");
        EXPECT_EQ(lines_of("@h"), c.after);
    }
    const std::string long_name = "@" + std::string(400, 'n');
    type("/window " + long_name);
    WindowRecord* rec = window(long_name.substr(0, 256));
    ASSERT_TRUE(rec) << "a long name is cut to 256 characters";
    EXPECT_EQ(rec->name.size(), 256u);
    // A name of two-byte letters is cut before the letter that would cross
    // the limit, never inside it, whether made or renamed so.
    std::string letters = "@";
    for (int i = 0; i < 200; ++i)
        letters += "ş";
    const std::string cut = letters.substr(0, 255);   // "@" and 127 letters
    // Typed keys stop at ASCII here: the line goes into the box whole.
    auto enter = [this](const std::string& line) {
        shown_from = strlist_count(status->lines);
        QWidget* box = status->editbox.get();
        edit_set_text(box, line);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    };
    enter("/window " + letters);
    ASSERT_TRUE(window(cut)) << shown();
    EXPECT_FALSE(window(letters.substr(0, 256)));
    enter("/renwin " + letters + " @x");
    ASSERT_TRUE(window("@x")) << shown();
    enter("/renwin @x " + letters);
    EXPECT_TRUE(window(cut)) << shown();
}

TEST_F(WindowCommands, SwitchesOnAnExistingWindowChangeItsState)
{
    type("/window @st 10 10 300 200");
    WindowRecord* rec = window("@st");
    ASSERT_TRUE(rec);
    QWidget* hwnd = rec->hwnd.get();
    struct Case {
        const char* typed;
        int state;  // win_op_state: -1 hidden, 0 normal, 1 minimised, 2 maximised
    };
    const Case cases[] = {
        {"/window -n @st", 1},
        {"/window -n @st", 1},
        {"/window -r @st", 0},
        {"/window -x @st", 2},
        {"/window -r @st", 0},
        {"/window -h @st", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(win_op_state(hwnd), c.state);
        EXPECT_EQ(shown(), "");
    }
    EXPECT_EQ(rec->bar_flags, 0) << "hidden windows leave the bars";
    type("/window -w2 @st");
    EXPECT_EQ(rec->bar_flags, 2);
    type("/window -w9 @st");
    EXPECT_EQ(rec->bar_flags, 3) << "other values give 3";
    type("/window -g2 @st");
    EXPECT_EQ(rec->activity, 2);
    type("/window -g9 @st");
    EXPECT_EQ(rec->activity, 3);
    type("/window -g0 @st");
    EXPECT_EQ(rec->activity, 0);
    type("/window -vz @st");
    EXPECT_EQ(rec->custom_request.v_flag, 1);
    EXPECT_EQ(rec->custom_request.z_flag, 1);
    type("/window -v0 @st");
    EXPECT_EQ(rec->custom_request.v_flag, 0);
    EXPECT_EQ(rec->custom_request.z_flag, 1) << "z stays when not named";
}

TEST_F(WindowCommands, WindowStateReportsWhatTheSwitchesDid)
{
    struct OptionBack {
        int value = opt(OPT_SWITCHBAR_SHOWN);
        ~OptionBack() { opt_set(OPT_SWITCHBAR_SHOWN, value); }
    } option_back;
    opt_set(OPT_SWITCHBAR_SHOWN, 1);
    type("/window @st 10 10 300 200");
    type("/window @other 20 20 200 100");
    ASSERT_TRUE(window("@st") && window("@other"));
    struct Case {
        const char* typed;
        const char* state;
    };
    const Case cases[] = {
        {"/window -n @st", "minimized"},
        {"/window -n @st", "minimized"},
        {"/window -r @st", "normal"},
        {"/window -x @st", "maximized"},
        {"/window -x @st", "maximized"},
        {"/window -r @st", "normal"},
        {"/window -n @st", "minimized"},
        {"/window -x @st", "maximized"},
        {"/window -h @st", "hidden"},
        // Hidden, yet with a button on the shown switchbar: not "hidden".
        {"/window -w1 @st", "maximized"},
        {"/window -w0 @st", "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        type("//echo -s S $window(@st).state $window(@other).state");
        EXPECT_EQ(printed(), std::string("S ") + c.state + " normal\n");
    }
    opt_set(OPT_SWITCHBAR_SHOWN, 0);
    type("/window -n @st");
    type("/window -h @st");
    type("//echo -s S $window(@st).state");
    EXPECT_EQ(printed(), "S hidden\n");
}

// A window hidden with -h is out of sight and off the switchbar and the
// treebar, whether it was made so or hidden later, in the frame or on the
// desktop; -h given again leaves it so and does not bring it forward.
TEST_F(WindowCommands, AWindowHiddenWithHStaysOutOfSight)
{
    BarsShown bars_shown;
    struct Case {
        const char* made;    // how the window comes
        const char* hidden;  // then hidden with this, if at all
    };
    const Case cases[] = {{"/window -h @gizli 10 10 200 100", nullptr},
                          {"/window -dh @gizli 10 10 200 100", nullptr},
                          {"/window @gizli 10 10 200 100", "/window -h @gizli"},
                          {"/window -d @gizli 10 10 200 100", "/window -h @gizli"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.made) + (c.hidden ? " then -h" : ""));
        type("/window @onde 300 10 200 100");
        WindowRecord* front = window("@onde");
        ASSERT_TRUE(front);
        type(c.made);
        if (c.hidden)
            type(c.hidden);
        WindowRecord* rec = window("@gizli");
        ASSERT_TRUE(rec);
        win_activate(front->hwnd.get(), 0);
        window_test_pump();
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again ? "-h again" : "first");
            if (again)
                type("/window -h @gizli");
            EXPECT_FALSE(win_container(rec->hwnd.get())->isVisible());
            EXPECT_EQ(eval("$window(@gizli).state $window(@gizli).sbstate $window(@gizli).tbstate"), "hidden 0 0");
            EXPECT_EQ(win_active.get(), front->hwnd.get());
        }
        EXPECT_EQ(shown(), "");
        type("/window -c @gizli");
        type("/window -c @onde");
        window_test_pump();
    }
}

TEST_F(WindowCommands, ErrorsUseTheirOwnTexts)
{
    type("/window @e");
    type("/aline @e x");
    struct Case {
        const char* typed;
        const char* error;
    };
    const Case cases[] = {
        {"/window", "* /window: Yetersiz veya eksik parametre"},
        {"/window -c", "* /window: Yetersiz veya eksik parametre"},
        {"/window plain", "* /window: Geçersiz parametre"},
        {"/window @", "* /window: Geçersiz parametre"},
        {"/window @mdi", "* /window: Geçersiz parametre"},
        {"/window -t4,8", "* /window: Yetersiz veya eksik parametre"},
        {"/window +tl", "* /window: Yetersiz veya eksik parametre"},
        {"/window -a -t", "* /window: Yetersiz veya eksik parametre"},
        {"/window -a +t", "* /window: Yetersiz veya eksik parametre"},
        {"/window =", "* /window: Geçersiz parametre"},
        {"/window =nochat", "* /window: Geçersiz parametre"},
        {"/dline @e", "* /dline: Yetersiz veya eksik parametre"},
        {"/iline @e 0 text", "* /iline: Geçersiz parametre"},
        {"/rline @e x text", "* /rline: Geçersiz parametre"},
        {"/aline @missing text", "* /aline: Geçersiz pencere"},
        {"/aline -c4", "* /aline: Yetersiz veya eksik parametre"},
        {"/renwin @nothere @x", "* /renwin: Geçersiz pencere"},
        {"/renwin @e nope", "* /renwin: Geçersiz parametre"},
        {"/titlebar @missing x", "* /titlebar: Geçersiz pencere"},
        {"/log maybe", "* /log: Geçersiz parametre"},
        {"/close s", "* /close: Geçersiz parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
    }
    EXPECT_EQ(lines_of("@e"), (Lines{"x"})) << "no failing command changed the window";
}

// The +styles word sets one bit per letter, upper and lower case apart; an
// unknown letter adds none. -v and -z (with 0 to take them back) and -w
// reach a window that is already open.
TEST_F(WindowCommands, StylesAndSwitchesReachNewAndOpenWindows)
{
    struct Case {
        const char* styles;
        int bits;
    } cases[] = {{"+t", 1}, {"+tL", 1 | 128}, {"+l", 64}, {"+fnxsbed", 2 | 4 | 8 | 16 | 32 | 256 | 512}, {"+q", 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const std::string name = "@st" + std::to_string(++n);
        type(std::string("/window ") + c.styles + " " + name);
        ASSERT_TRUE(window(name)) << shown();
        EXPECT_EQ(window(name)->custom_request.style_bits, c.bits);
    }
    type("/window @open");
    WindowRecord* rec = window("@open");
    ASSERT_TRUE(rec);
    type("/window -vz @open");
    EXPECT_EQ(rec->custom_request.v_flag, 1);
    EXPECT_EQ(rec->custom_request.z_flag, 1);
    type("/window -v0w2 @open");
    EXPECT_EQ(rec->custom_request.v_flag, 0);
    EXPECT_EQ(rec->custom_request.z_flag, 1) << "only -v was taken back";
    EXPECT_EQ(rec->custom_request.bar_presence, 2);
    type("/window -w9 @open");
    EXPECT_EQ(rec->custom_request.bar_presence, 3) << "a bar value out of range is 3";
}

TEST_F(WindowCommands, RenwinRefusesATakenNameButAllowsOtherCase)
{
    type("/window @a");
    type("/window @b");
    type("/renwin @a @b");
    EXPECT_NE(shown().find("* /renwin: Pencere zaten var"), std::string::npos) << shown();
    EXPECT_TRUE(window("@a"));
    type("/renwin @a @A topic words");
    ASSERT_TRUE(window("@A"));
    EXPECT_EQ(window("@A")->name, "@A");
    EXPECT_EQ(win_op_title(window("@A")->hwnd.get()), "@A topic words");
    EXPECT_EQ(shown(), "");
}

TEST_F(WindowCommands, ClearAndClearallTakeOnlyTheirKinds)
{
    type("/window @x1");
    type("/window @x2");
    type("/aline @x1 a");
    type("/aline @x2 b");
    type("/echo -s status text");
    type("/clear @x1");
    EXPECT_EQ(eval("$line(@x1,0)"), "0");
    EXPECT_EQ(eval("$line(@x2,0)"), "1") << "/clear names one window";
    type("/clearall -u");
    EXPECT_EQ(eval("$line(@x2,0)"), "0");
    EXPECT_NE(status->lines, nullptr) << "-u clears custom windows only";
    type("/clear -s");
    EXPECT_EQ(status->line_count, 0);
}

// /clearall clears the kinds it names on this connection, or with -a on
// every connection; /close -m closes this connection's queries and no
// other window.
TEST_F(WindowCommands, ClearallAndCloseQueriesKeepToTheirConnection)
{
    Connection* other = window_test_conn();
    ASSERT_TRUE(other);
    WindowRecord* status2 = win_record_of(other->status_window);
    WindowRecord* query = window_test_open("bob", kWinQuery, kQueryPrivate, conn);
    WindowRecord* query2 = window_test_open("bob", kWinQuery, kQueryPrivate, other);
    WindowRecord* chan = window_test_open("#a", kWinChannel, 0, conn);
    WindowRecord* chan2 = window_test_open("#a", kWinChannel, 0, other);
    ASSERT_TRUE(status2 && query && query2 && chan && chan2);
    const std::vector<WindowRecord*> all = {status, status2, query, query2, chan, chan2};
    struct Case {
        const char* typed;
        // Whether each window of `all` still holds its line afterwards.
        std::vector<bool> kept;
    } cases[] = {
        {"/clearall -q", {true, true, false, true, true, true}},
        {"/clearall -aq", {true, true, false, false, true, true}},
        {"/clearall -an", {true, true, true, true, false, false}},
        {"/clearall -s", {false, true, true, true, true, true}},
        {"/clearall -a", {false, false, false, false, false, false}},
        {"/clearall", {false, true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (WindowRecord* rec : all)
            print_line(rec->hwnd.get(), std::string_view("a line"), kColorNormalText);
        type(c.typed);
        std::vector<bool> kept;
        for (WindowRecord* rec : all)
            kept.push_back(rec->line_count > 0);
        EXPECT_EQ(kept, c.kept);
    }
    QPointer<QWidget> q1 = query->hwnd.get(), q2 = query2->hwnd.get(), c1 = chan->hwnd.get();
    type("/close -m");
    window_test_pump();
    EXPECT_TRUE(!q1 || !win_record_of(q1.data()) || win_record_of(q1.data())->closing) << "this connection's query closes";
    EXPECT_TRUE(q2 && win_record_of(q2.data()) && !win_record_of(q2.data())->closing) << "another connection's stays";
    EXPECT_TRUE(c1 && win_record_of(c1.data()) && !win_record_of(c1.data())->closing);
}

TEST_F(WindowCommands, CloseByKindAndPattern)
{
    type("/window @k1");
    type("/window @k2");
    type("/window @other");
    type("/close -@0 @k*");
    window_test_pump();
    EXPECT_TRUE(window("@k1") && window("@k2")) << "there is no 0th window";
    type("/close -@ @k*");
    window_test_pump();
    EXPECT_EQ(window("@k1"), nullptr);
    EXPECT_EQ(window("@k2"), nullptr);
    EXPECT_TRUE(window("@other"));
}

// The DCC windows /close takes by kind, matched by the peer's nick (not the
// window's "Send nick file" or "Chat nick" name); N picks one match of a
// name, and i leaves those whose transfer or chat still runs.
TEST_F(WindowCommands, CloseTakesDccWindowsByNickKindAndState)
{
    auto transfer = [&](int kind, const std::string& nick, const std::string& file, int state) {
        WindowOpenRequest req;
        req.name = (kind == kDccSend ? "Send " : "Get ") + nick + " " + file;
        req.type = kWinTransfer;
        req.subtype = kind;
        req.conn = conn;
        QWidget* hwnd = win_open(req);
        if (WindowRecord* rec = win_record_of(hwnd)) {
            DccTransfer& t = rec->state_slots.get(dcc_transfer_slot);
            t.kind = kind;
            t.window = rec;
            t.conn = conn;
            t.nick = nick;
            t.file = file;
            t.state = state;
        }
        return QPointer<QWidget>(hwnd);
    };
    struct Case {
        const char* typed;
        // Kept: send bob a (running), send bob b (done), get bob, send ann
        // (offered), chat bob (open), serve bob (open), chat ann (ended).
        std::vector<bool> kept;
    } cases[] = {
        {"/close -s", {false, false, true, false, true, true, true}},
        {"/close -s bob", {false, false, true, true, true, true, true}},
        {"/close -s2 bob", {true, false, true, true, true, true, true}},
        {"/close -s1 b* a*", {false, true, true, false, true, true, true}},
        {"/close -si", {true, false, true, true, true, true, true}},
        {"/close -g BOB", {true, true, false, true, true, true, true}},
        {"/close -c", {true, true, true, true, false, true, false}},
        {"/close -ci", {true, true, true, true, true, true, false}},
        {"/close -f bob", {true, true, true, true, true, false, true}},
        {"/close -sgcf ann", {true, true, true, false, true, true, false}},
        {"/close -s9 bob", {true, true, true, true, true, true, true}},
        {"/close -s0c0", {true, true, true, true, true, true, true}},
        {"/close -m bob", {true, true, true, true, true, true, true}},
        {"/close -@", {true, true, true, true, true, true, true}},
        {"/closemsg bob", {true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<QPointer<QWidget>> windows = {
            transfer(kDccSend, "bob", "a.txt", kDccSending), transfer(kDccSend, "bob", "b.txt", kDccDone),
            transfer(kDccGet, "bob", "c.txt", kDccReceiving), transfer(kDccSend, "ann", "d.txt", kDccWaiting),
            chat_window(kQueryDccChat, "bob", kChatOpen), chat_window(kQueryFserve, "bob", kChatOpen),
            chat_window(kQueryDccChat, "ann", kChatEnded)};
        for (const auto& w : windows)
            ASSERT_TRUE(w && win_record_of(w.data()));
        type(c.typed);
        window_test_pump();
        std::vector<bool> kept;
        for (const auto& w : windows)
            kept.push_back(w && win_record_of(w.data()) && !win_record_of(w.data())->closing);
        EXPECT_EQ(kept, c.kept);
        // A fresh set for the next case.
        for (const auto& w : windows)
            if (w)
                win_op_close(w.data());
        window_test_pump();
        for (const auto& w : windows)
            ASSERT_FALSE(w && win_record_of(w.data()));
    }
}

// /msg -s brings the target's window to the front before anything is sent
// (here nothing can be: the connection is down); a plain /msg leaves the
// windows as they are, and /query shows a channel's window as a nick's.
TEST_F(WindowCommands, MsgWithSBringsTheTargetsWindowToTheFront)
{
    WindowRecord* chan = window_test_open("#kest", kWinChannel, 0, conn);
    type("/query bob");
    type("/query carol");
    WindowRecord* bob = window("bob");
    WindowRecord* carol = window("carol");
    ASSERT_TRUE(chan && bob && carol);
    ASSERT_EQ(win_record_of(win_active.get()), carol);
    struct Case {
        const char* typed;
        WindowRecord* active;
    } cases[] = {
        {"/msg bob hi", carol},
        {"/msg -s bob hi", bob},
        {"/msg -n carol hi", bob},
        {"/msg -S carol hi", carol},
        {"/msg -s nobody hi", carol},
        {"/msg -s #kest hi", chan},
        {"/query -s bob", bob},
        {"/query #kest", chan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(win_record_of(win_active.get()), c.active);
        if (std::string(c.typed).find(" hi") != std::string::npos) {
            EXPECT_NE(shown().find("Servera bağlı değilsiniz"), std::string::npos) << shown();
        }
    }
}

// /window -a on a minimised query (opened so by a message, or put down with
// /window -n) brings it back on screen with its editbox focused: what the
// user types next lands in the query, not nowhere. Asked again, it stays.
TEST_F(WindowCommands, ActivatingAMinimisedQueryGivesItTheKeys)
{
    struct OptionBack {
        int bar = opt(OPT_SWITCHBAR_SHOWN), tree = opt(OPT_TREEBAR_SHOWN), min = opt(OPT_MINIMISE_QUERIES);
        ~OptionBack()
        {
            opt_set(OPT_SWITCHBAR_SHOWN, bar);
            opt_set(OPT_TREEBAR_SHOWN, tree);
            opt_set(OPT_MINIMISE_QUERIES, min);
        }
    } option_back;
    struct Case {
        const char* name;
        int bars;            // switchbar and treebar shown
        bool opened_down;    // opened minimised (as a peer's message opens it)
        const char* typed;   // the line that brings it up; none: F5 does
    };
    const Case cases[] = {
        {"opened minimised, bars shown", 1, true, "/window -a bob"},
        {"opened minimised, no bars", 0, true, "/window -a bob"},
        {"put down with -n, bars shown", 1, false, "/window -a bob"},
        {"put down with -n, no bars", 0, false, "/window -a bob"},
        {"from an alias on F5", 1, true, nullptr},
    };
    alias_add("F5 window -a bob");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_set(OPT_SWITCHBAR_SHOWN, c.bars);
        opt_set(OPT_TREEBAR_SHOWN, c.bars);
        opt_set(OPT_MINIMISE_QUERIES, c.opened_down ? 1 : 0);
        WindowRecord* bob = window_test_open("bob", kWinQuery, kQueryPrivate, conn);
        ASSERT_TRUE(bob);
        window_test_pump();
        if (!c.opened_down)
            type("/window -n bob");
        win_activate(status->hwnd.get(), 0);
        window_test_pump();
        QWidget* frame = win_container(bob->hwnd.get());
        ASSERT_TRUE(frame->isMinimized() || frame->isHidden());
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(status->editbox.get()));
        std::string expected;
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(time ? "again" : "first");
            if (c.typed) {
                type(c.typed);
            } else {
                shown_from = strlist_count(status->lines);
                QTest::keyClick(status->editbox.get(), Qt::Key_F5);
                window_test_pump();
            }
            EXPECT_EQ(printed(), "");
            EXPECT_TRUE(frame->isVisible());
            EXPECT_FALSE(frame->isMinimized());
            EXPECT_EQ(win_active.get(), bob->hwnd.get());
            ASSERT_TRUE(bob->editbox.get());
            EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(bob->editbox.get()));
            // Keys go to the focused widget, as they do from the keyboard.
            if (QWidget* focus = QApplication::focusWidget()) {
                QTest::keyClicks(focus, "selam");
                QKeyEvent dotless(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral(u"ı"));
                QApplication::sendEvent(focus, &dotless);
            }
            expected += "selamı";
            EXPECT_EQ(edit_get_text(bob->editbox.get()), expected);
            EXPECT_EQ(edit_get_text(status->editbox.get()), "");
            win_activate(status->hwnd.get(), 0);
            window_test_pump();
        }
        win_close_request(bob->hwnd.get());
        window_test_pump();
    }
    alias_remove("F5");
}

// /window -n typed in the window's own editbox while the bars list it puts
// the window away and hands the keys to the window now in front: what the
// user types next is not lost in the window that went down. Given again
// from there, it leaves the keys where they are; -r brings the window back.
TEST_F(WindowCommands, MinimisingTheWindowBeingTypedInHandsOnTheKeys)
{
    BarsShown bars_shown;
    WindowRecord* bob = window_test_open("bob", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(bob && bob->editbox.get());
    win_activate(bob->hwnd.get(), 0);
    window_test_pump();
    QPointer<QWidget> box = bob->editbox.get();
    ASSERT_EQ(QApplication::focusWidget(), box.data());
    QTest::keyClicks(box, "/window -n bob");
    QTest::keyClick(box, Qt::Key_Return);
    window_test_pump();
    QWidget* frame = win_container(bob->hwnd.get());
    EXPECT_FALSE(frame->isVisible()) << "no icon while the bars list it";
    EXPECT_EQ(eval("$window(bob).state"), "minimized");
    EXPECT_EQ(win_active.get(), status->hwnd.get());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(status->editbox.get()));
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, "sonra");
    EXPECT_EQ(edit_get_text(status->editbox.get()), "sonra");
    if (box) {
        EXPECT_EQ(edit_get_text(box), "");
    }

    type("/window -n bob");
    EXPECT_EQ(printed(), "");
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(status->editbox.get()));
    type("/window -r bob");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_EQ(eval("$window(bob).state"), "normal");
}

TEST_F(WindowCommands, TitlebarSetsTheMainTitleText)
{
    type("/titlebar -m hello there");
    EXPECT_EQ(main_settings.app_title, "hello there");
    type("/titlebar");
    EXPECT_EQ(main_settings.app_title, "");
}

// ---- /loadbuf and /savebuf ----

TEST_F(WindowCommands, LoadbufTakesTheWholeFileARangeTheLastLinesOrASection)
{
    std::ofstream(dir / "five.txt") << "a\nb\r\nc\n\ne\n";
    std::ofstream(dir / "sect.ini") << "[other]\nq=0\n[abc]\nx=1\n\ny=2\n\n\n[def]\nz=3\n";
    type("/window @lb");
    struct Case {
        const char* typed;
        Lines after;
    };
    const Case cases[] = {
        {"/loadbuf -r @lb five.txt", {"a", "b", "c", " ", "e"}},
        {"/loadbuf 3 -r @lb five.txt", {"c", " ", "e"}},
        {"/loadbuf 2-4 -r @lb five.txt", {"b", "c", " "}},
        {"/loadbuf 2-3 @lb five.txt", {"b", "c", " ", "b", "c"}},
        {"/loadbuf -rtabc @lb sect.ini", {"x=1", " ", "y=2"}},
        {"/loadbuf -rtABC @lb sect.ini", {"x=1", " ", "y=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(lines_of("@lb"), c.after) << shown();
    }
    type("/loadbuf -rtnone @lb sect.ini");
    EXPECT_NE(shown().find("* /loadbuf: Geçersiz parametre"), std::string::npos) << shown();
    type("/loadbuf @lb missing.txt");
    EXPECT_NE(shown().find("* /loadbuf: Açılamıyor '" + (dir / "missing.txt").string() + "'"), std::string::npos)
        << shown();
    type("/loadbuf @lb");
    EXPECT_NE(shown().find("* /loadbuf: Yetersiz veya eksik parametre"), std::string::npos) << shown();
    type("/loadbuf @nowhere five.txt");
    EXPECT_NE(shown().find("* /loadbuf: Geçersiz pencere"), std::string::npos) << shown();
    EXPECT_EQ(lines_of("@lb"), (Lines{"x=1", " ", "y=2"})) << "failures leave the window";

    type("/window -l @lbl");
    type("/loadbuf 2 @lbl five.txt");
    EXPECT_EQ(lines_of("@lbl"), (Lines{" ", "e"}));
}

// A file line too long for a window line is cut between letters, in a text
// window and in a list alike: the letter that would cross the limit is left
// out whole, never half of it kept; a line that fits stays whole.
TEST_F(WindowCommands, LoadbufCutsALongLineBetweenLetters)
{
    std::string odd = "a", even = "ab", fits = "a";
    for (int i = 0; i < 3000; ++i) {
        odd += "\xC4\x9F";   // the limit falls inside a letter
        even += "\xC4\x9F";  // the limit falls between two
    }
    for (int i = 0; i < 2074; ++i)
        fits += "\xC5\x9F";
    std::ofstream(dir / "long.txt", std::ios::binary) << odd << "\n" << even << "\r\n" << fits << "\n";
    type("/window @lt");
    type("/window -l @ll");
    for (const char* window : {"@lt", "@ll"}) {
        SCOPED_TRACE(window);
        type(std::string("/loadbuf ") + window + " long.txt");
        const Lines lines = lines_of(window);
        ASSERT_EQ(lines.size(), 3u) << shown();
        // Compared by their sizes and whole, not shown: thousands of letters.
        const std::string want[] = {odd.substr(0, 4149), even.substr(0, 4150), fits};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(lines[k].size(), want[k].size()) << "line " << k + 1;
            EXPECT_TRUE(lines[k] == want[k]) << "line " << k + 1;
        }
    }
}

// A file /filter reads is taken line by line as an editor shows it: the
// byte-order mark before the first line is no text of it, so a match
// anchored at that line's start finds it, and a line too long to take
// whole is cut between letters, the rest following as the next line.
TEST_F(WindowCommands, FilterReadsFileLinesWithoutTheMarkAndKeepsLettersWhole)
{
    std::ofstream(dir / "bom.txt", std::ios::binary)
        << "\xEF\xBB\xBFmerhaba d\xC3\xBCnya\r\n\xC3\xA7\xC4\xB1 \xC4\xB0stanbul\r\n\r\nmerhaba son\r\n";
    std::ofstream(dir / "plain.txt", std::ios::binary) << "merhaba ilk\nikinci\n";
    std::string odd = "a", even = "ab";
    for (int i = 0; i < 3000; ++i) {
        odd += "\xC4\x9F";   // a two-byte letter: the limit falls inside one
        even += "\xC4\x9F";  // here the limit falls between two
    }
    std::ofstream(dir / "long.txt", std::ios::binary) << odd << "\n" << even << "\n";
    struct Case {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        {"/filter -ffc bom.txt out.txt merhaba*", "merhaba d\xC3\xBCnya\nmerhaba son\n"},
        {"/filter -ffcg bom.txt out.txt ^merhaba", "merhaba d\xC3\xBCnya\nmerhaba son\n"},
        {"/filter -ffcn bom.txt out.txt",
         "1 merhaba d\xC3\xBCnya\n2 \xC3\xA7\xC4\xB1 \xC4\xB0stanbul\n4 merhaba son\n"},
        {"/filter -ffcx bom.txt out.txt *i*", "merhaba d\xC3\xBCnya\nmerhaba son\n"},
        // The mark belongs to the file's start only: a file without one
        // keeps its first line as it is.
        {"/filter -ffc plain.txt out.txt merhaba*", "merhaba ilk\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(read_text(dir / "out.txt"), c.written) << shown();
    }
    // 4,150 bytes at most: "a" and 2,074 letters (the 2,075th would cross),
    // "ab" and 2,074 letters exactly; the rest of each line follows it.
    type("/filter -ffc long.txt out.txt");
    const std::string want = odd.substr(0, 4149) + "\n" + odd.substr(4149) + "\n" + even.substr(0, 4150) + "\n" +
                             even.substr(4150) + "\n";
    std::string got = read_text(dir / "out.txt");
    // Compared whole, but only the sizes are shown: the lines are long.
    EXPECT_TRUE(got == want) << got.size() << " bytes written, " << want.size() << " expected; line one "
                             << got.find('\n') << " bytes";
    // A number put before a line makes it longer: it is cut again, between
    // letters, to "1 a" and 2,073 letters.
    type("/filter -ffcn long.txt out.txt");
    got = read_text(dir / "out.txt");
    EXPECT_TRUE(got.compare(0, got.find('\n'), "1 " + odd.substr(0, 4147)) == 0)
        << "line one " << got.find('\n') << " bytes";
}

// The peak of the process's resident memory in kilobytes since the last
// reset_peak_memory (0 when the system does not tell it).
long peak_memory_kb()
{
    std::ifstream in("/proc/self/status");
    std::string word;
    long kb = 0;
    while (in >> word)
        if (word == "VmHWM:" && in >> kb)
            return kb;
    return 0;
}
long resident_memory_kb()
{
    std::ifstream in("/proc/self/status");
    std::string word;
    long kb = 0;
    while (in >> word)
        if (word == "VmRSS:" && in >> kb)
            return kb;
    return 0;
}
bool reset_peak_memory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return out.good();
}

// /filter -t sorts its column with case ignored in the order of the
// alphabet: each Turkish letter right after the letter it is written on, ı
// before i, both capital i's with i. Reversing and the numeric sort keep
// their own rules.
TEST_F(WindowCommands, FilterSortsColumnsInTheTurkishAlphabet)
{
    std::ofstream(dir / "liste.txt", std::ios::binary)
        << "3,Çorba\n1,dere\n10,çay\n2,cam\nödev\n7,İnci\n8,ılık\n9,Irmak\n5,şeker\n4,sabun\n";
    struct Case {
        const char* typed;
        const char* written;
    };
    // A line without the column sorts by its whole text.
    const Case cases[] = {
        {"/filter -ffct 2 44 liste.txt out.txt",
         "2,cam\n10,çay\n3,Çorba\n1,dere\n8,ılık\n7,İnci\n9,Irmak\nödev\n4,sabun\n5,şeker\n"},
        {"/filter -ffcte 2 44 liste.txt out.txt",
         "5,şeker\n4,sabun\nödev\n9,Irmak\n7,İnci\n8,ılık\n1,dere\n3,Çorba\n10,çay\n2,cam\n"},
        // By number the texts do not move: 10 after 9, the word last.
        {"/filter -ffctu 1 44 liste.txt out.txt",
         "1,dere\n2,cam\n3,Çorba\n4,sabun\n5,şeker\n7,İnci\n8,ılık\n9,Irmak\n10,çay\nödev\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(read_text(dir / "out.txt"), c.written) << shown();
    }
}

// A file /filter reads is filtered as it is read: years of a channel's log
// take no more memory than the lines kept, where every line of the file
// was held first. A file that is its own target is still read whole before
// anything goes into it, and a range stops the reading at its end.
TEST_F(WindowCommands, FilterOfAHugeFileHoldsOnlyTheLinesItKeeps)
{
    {
        std::ofstream big(dir / "yillar.log", std::ios::binary);
        std::string line;
        for (int i = 0; i < 600000; ++i) {
            line = "[12:00] <ali> eski günlerden kalma bir satır " + std::to_string(i) + "\r\n";
            big << line;
        }
    }
    type("/window @bulunan");
    struct Case {
        const char* typed;
        const char* written;   // the target file's text, or null for the window
    };
    const Case cases[] = {
        {"/filter -ffc yillar.log bulunan.txt * 599999", "[12:00] <ali> eski günlerden kalma bir satır 599999\n"},
        {"/filter -ffcx yillar.log bulunan.txt *eski*", ""},
        {"/filter -fw yillar.log @bulunan * 12345", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const long before = resident_memory_kb();
        ASSERT_TRUE(reset_peak_memory());
        type(c.typed);
        const long grown = peak_memory_kb() - before;
        EXPECT_LT(grown, 16 * 1024) << "kilobytes taken for a filter that keeps at most one line";
        if (c.written) {
            EXPECT_EQ(read_text(dir / "bulunan.txt"), c.written) << shown();
        }
    }
    EXPECT_EQ(lines_of("@bulunan"), (Lines{"[12:00] <ali> eski günlerden kalma bir satır 12345"}));

    // Its own target: the kept lines follow the old text once.
    std::ofstream(dir / "kendi.log", std::ios::binary) << "bir a\niki\nüç a\n";
    type("/filter -ff kendi.log kendi.log *a");
    EXPECT_EQ(read_text(dir / "kendi.log"), "bir a\niki\nüç a\nbir a\nüç a\n");
    type("/filter -ffc kendi.log kendi.log *iki*");
    EXPECT_EQ(read_text(dir / "kendi.log"), "iki\n");
    // Numbered by the source line, the range ending the read.
    type("/filter -ffcnr 3-4 yillar.log bulunan.txt");
    EXPECT_EQ(read_text(dir / "bulunan.txt"),
              "3 [12:00] <ali> eski günlerden kalma bir satır 2\n4 [12:00] <ali> eski günlerden kalma bir satır 3\n");
}

// A sorting alias is a script: when it closes the target window, /filter
// writes nothing and says the window is not valid, where it went on
// writing into the freed window.
TEST_F(WindowCommands, FilterSortedByAnAliasThatClosesTheTargetWritesNothing)
{
    std::ofstream(dir / "siralanacak.txt") << "c\nb\na\n";
    alias_add("kapatip_sirala window -c @hedef | return 0");
    type("/window @hedef");
    ASSERT_TRUE(win_find_by_name("@hedef", conn));
    type("/filter -fwa siralanacak.txt @hedef kapatip_sirala");
    EXPECT_FALSE(win_find_by_name("@hedef", conn));
    EXPECT_NE(shown().find("* /filter: Geçersiz pencere"), std::string::npos) << shown();
    // The same alias sorting into a file still sorts and writes.
    alias_add("sirala return $iif($1 < $2, -1, 1)");
    type("/filter -ffca siralanacak.txt sirali.txt sirala");
    EXPECT_EQ(read_text(dir / "sirali.txt"), "a\nb\nc\n");
}

// /filter writes into a plain file only: a named pipe (which would hold the
// program until something read it) or a device is refused as an invalid
// parameter, a folder cannot be opened, and nothing reaches either.
TEST_F(WindowCommands, FilterWritesOnlyIntoPlainFiles)
{
    std::ofstream(dir / "kaynak.txt") << "bir\niki\n";
    const fs::path fifo = dir / "boru";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader waits on the pipe, so that a write would not block but fill it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_directories(dir / "klasor");
    const struct {
        const char* typed;
        const char* error;
    } cases[] = {
        {"/filter -ff kaynak.txt boru", "* /filter: Geçersiz parametre"},
        {"/filter -ffc kaynak.txt boru", "* /filter: Geçersiz parametre"},
        {"/filter -ff kaynak.txt /dev/null", "* /filter: Geçersiz parametre"},
        {"/filter -ff kaynak.txt klasor", "* /filter: Açılamıyor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
        char buf[64];
        EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "lines went into the pipe";
    }
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(dir / "klasor"));
    // A plain file still takes the lines.
    type("/filter -ffc kaynak.txt cikti.txt");
    EXPECT_EQ(read_text(dir / "cikti.txt"), "bir\niki\n");
}

// A list's lines are drawn in the colour they were given, however they
// came: /aline with a colour, /loadbuf -c and /filter -z from a coloured
// line alike; a line /loadbuf or /filter gives no colour is drawn in the
// list's own colour.
TEST_F(WindowCommands, ListLinesAreDrawnInTheColourTheyWereGiven)
{
    std::ofstream(dir / "renk.txt") << "dosyadan\n";
    type("/window -l @renk");
    type("/window @kaynak");
    type("/aline 3 @kaynak yesil kaynak");
    WindowRecord* rec = window("@renk");
    ASSERT_TRUE(rec && rec->listbox.get());
    ListBox* list = rec->listbox.get();
    auto pal = [](int n) { return QColor::fromRgba(color_rgb_to_argb(color_rgb(static_cast<std::uint32_t>(n)))); };
    const struct {
        const char* typed;
        QColor drawn;  // invalid: the list's own colour
    } cases[] = {
        {"/aline 4 @renk elle", pal(4)},
        {"/loadbuf -c12 @renk renk.txt", pal(12)},
        {"/filter -wwz @kaynak @renk *", pal(3)},
        {"/loadbuf @renk renk.txt", QColor()},
        {"/filter -ww @kaynak @renk *", QColor()},
        // A file's line has no colour to keep: -z draws it as any other.
        {"/filter -fwz renk.txt @renk *", QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = list->count();
        type(c.typed);
        ASSERT_EQ(list->count(), before + 1) << shown();
        EXPECT_EQ(list->rowColour(before), c.drawn);
    }
}

// /filter -z into a window's text keeps the colour of a coloured source
// line; a line of a file has none and is written in the Normal text
// colour, as without -z (it came in colour 0, white on the white page).
TEST_F(WindowCommands, FilterZGivesFileLinesTheNormalColour)
{
    std::ofstream(dir / "renk.txt") << "dosyadan \xC3\xA7\xC4\x9F\n";
    type("/window @kaynak");
    type("/aline 3 @kaynak yesil kaynak");
    type("/window @metin");
    WindowRecord* rec = window("@metin");
    ASSERT_TRUE(rec);
    const struct {
        const char* typed;
        std::uint32_t colour;
    } cases[] = {
        {"/filter -fwz renk.txt @metin", kColorNormalText},
        {"/filter -fw renk.txt @metin", kColorNormalText},
        {"/filter -wwz @kaynak @metin", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = strlist_count(rec->lines);
        type(c.typed);
        ASSERT_EQ(strlist_count(rec->lines), before + 1) << shown();
        const StringNode* last = rec->lines;
        while (last->next)
            last = last->next;
        EXPECT_EQ(line_colour(last), c.colour);
    }
}

// /loadbuf and /savebuf take plain files only: a pipe (which would wait for
// its other end) or a device (which may never end) is refused at once and
// the window keeps its lines; a line longer than a line may be is cut.
TEST_F(WindowCommands, BufferFilesMustBePlainFiles)
{
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir / "long.txt") << std::string(5000, 'x') << "\nshort\nnot read\n";
    type("/window @pf");
    type("/aline @pf kept");
    struct Case {
        std::string typed;
        const char* error;
        Lines after;
    } cases[] = {
        {"/loadbuf @pf pipe", "* /loadbuf: Geçersiz parametre", {"kept"}},
        {"/loadbuf @pf /dev/zero", "* /loadbuf: Geçersiz parametre", {"kept"}},
        {"/savebuf @pf pipe", "* /savebuf: Geçersiz parametre", {"kept"}},
        {"/savebuf @pf /dev/null", "* /savebuf: Geçersiz parametre", {"kept"}},
        {"/loadbuf 1-2 @pf long.txt", "", {"kept", std::string(4150, 'x'), "short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        if (*c.error)
            EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
        else
            EXPECT_EQ(shown(), "");
        EXPECT_EQ(lines_of("@pf"), c.after);
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "nothing replaced the pipe";
}

// A disk that fills while /savebuf writes leaves the file as it was, whether
// the buffer was to replace it or to be added to it, and the save says it
// failed; with room again the same command writes the whole buffer.
TEST_F(WindowCommands, SavebufOnAFullDiskKeepsTheOldFile)
{
    // Turkish text is put in the box whole (key clicks carry ASCII only).
    auto enter = [&](const std::string& line) {
        shown_from = strlist_count(status->lines);
        edit_set_text(status->editbox.get(), line);
        QTest::keyClick(status->editbox.get(), Qt::Key_Return);
        window_test_pump();
    };
    type("/window @dolu");
    enter("//var %i = 1 | while (%i <= 200) { aline @dolu satır %i $str(ş,60) | inc %i }");
    ASSERT_EQ(lines_of("@dolu").size(), 200u);
    std::string whole;
    for (const std::string& line : lines_of("@dolu"))
        whole += line + "\n";
    const fs::path file = dir / "kayıt dosyası.txt";
    const std::string old = "eski kayıt\nikinci satır\n";
    struct Case {
        const char* switches;
        std::string after_room;
    } cases[] = {
        {"", whole},
        {"-a ", old + whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        const std::string typed = std::string("/savebuf ") + c.switches + "@dolu \"kayıt dosyası.txt\"";
        for (int attempt = 0; attempt < 2; ++attempt) {
            {
                FileSizeLimit full(4096);
                ASSERT_TRUE(full.ok());
                enter(typed);
            }
            EXPECT_NE(shown().find("* /savebuf: Açılamıyor '" + file.string() + "'"), std::string::npos) << shown();
            EXPECT_EQ(read_text(file), old) << "attempt " << attempt;
        }
        enter(typed);
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(read_text(file), c.after_room);
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tm_") << "a failed save left " << entry.path();
}

// /loadbuf and /savebuf reach a DCC chat's window by "=nick"; a nick with
// no chat is named in the command's own text.
TEST_F(WindowCommands, BufferCommandsReachADccChatByItsNick)
{
    WindowRecord* rec = win_record_of(chat_window(kQueryDccChat, "bob", kChatEnded));
    ASSERT_TRUE(rec);
    std::ofstream(dir / "in.txt") << "first\nsecond\n";
    type("/loadbuf =BOB in.txt");
    EXPECT_EQ(shown(), "");
    type("/savebuf =bob out.txt");
    EXPECT_EQ(shown(), "");
    const std::string saved = read_text(dir / "out.txt");
    EXPECT_NE(saved.find("first\nsecond\n"), std::string::npos) << saved;
    type("/loadbuf =zed in.txt");
    EXPECT_NE(shown().find("* /loadbuf: Böyle Bir Nick Yok"), std::string::npos) << shown();
    type("/savebuf =zed out.txt");
    EXPECT_NE(shown().find("* /savebuf: Böyle Bir Nick Bulunamadı"), std::string::npos) << shown();
    EXPECT_EQ(read_text(dir / "out.txt"), saved);
}

// /window and /clear reach a DCC chat's window by "=nick" too.
TEST_F(WindowCommands, WindowAndClearReachADccChatByItsNick)
{
    WindowRecord* rec = win_record_of(chat_window(kQueryDccChat, "bob", kChatEnded));
    ASSERT_TRUE(rec);
    type("/echo =bob one");
    type("/echo =bob two");
    ASSERT_GE(rec->line_count, 2);
    type("/window -g3 =Bob");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(rec->activity, 3);
    type("/clear =bob");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(rec->line_count, 0);
    type("/window -g3 =zed");
    EXPECT_NE(shown().find("* /window: Geçersiz parametre"), std::string::npos) << shown();
    type("/clear =zed");
    EXPECT_EQ(shown(), "") << "a nick without a chat clears nothing and says nothing";
}

TEST_F(WindowCommands, SavebufWritesRangesAppendsAndWrappedParts)
{
    type("/window @sb 0 0 160 200");
    WindowRecord* rec = window("@sb");
    ASSERT_TRUE(rec);
    for (const char* l : {"one", "two", "three"})
        type(std::string("/aline @sb ") + l);
    type("/savebuf @sb out.txt");
    EXPECT_EQ(read_text(dir / "out.txt"), "one\ntwo\nthree\n");
    type("/savebuf 2 @sb out.txt");
    EXPECT_EQ(read_text(dir / "out.txt"), "two\nthree\n");
    type("/savebuf -a 1-1 @sb out.txt");
    EXPECT_EQ(read_text(dir / "out.txt"), "two\nthree\none\n");
    type("/savebuf 2-3 @sb logs/part.txt");
    EXPECT_EQ(read_text(dir / "logs" / "part.txt"), "two\nthree\n");
    // Counts past the largest number hold there: no count wraps round to a
    // small one.
    for (const char* range : {"1-4294967297", "4294967297", "2-99999999999999999999"}) {
        SCOPED_TRACE(range);
        type(std::string("/savebuf ") + range + " @sb big.txt");
        EXPECT_EQ(read_text(dir / "big.txt"), range[0] == '2' ? "two\nthree\n" : "one\ntwo\nthree\n");
    }

    // A wrapped line is written as its parts.
    std::string long_text;
    for (int i = 0; i < 30; ++i)
        long_text += "w" + std::to_string(i) + " ";
    type("/clear @sb");
    type("/aline -p @sb " + long_text);
    wl_text_rewrap(rec);
    ASSERT_GT(rec->line_count, 1);
    type("/savebuf @sb wrapped.txt");
    const std::string saved = read_text(dir / "wrapped.txt");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), rec->line_count);

    // A relative name is in the settings folder; a full path is the user's
    // own choice and is written where it names.
    const fs::path outside = dir.parent_path() / ("kest-savebuf-" + std::to_string(::getpid()) + ".txt");
    fs::remove(outside);
    type("/savebuf @sb " + outside.string());
    EXPECT_EQ(read_text(outside), read_text(dir / "wrapped.txt"));
    fs::remove(outside);
}

// /findtext moves the view of the window being searched: upwards to the
// next older line that holds the text (codes and case ignored), downwards
// with -n; no hit leaves the view and beeps.
TEST_F(WindowCommands, FindtextMovesTheViewUpAndDownAndBeepsWithoutAHit)
{
    static int beeps = 0;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    type("/window -e @ft 0 0 300 120");
    WindowRecord* rec = window("@ft");
    ASSERT_TRUE(rec && rec->editbox.get());
    for (int i = 1; i <= 60; ++i)
        type("/aline @ft " + std::string(i == 10 || i == 30 ? "a NeEdLe here " : "plain ") + std::to_string(i));
    // Typed into the searched window's own editbox: it is the active one.
    auto find = [&](const std::string& line) {
        QWidget* box = rec->editbox.get();
        edit_set_text(box, "");
        QTest::keyClicks(box, QString::fromStdString(line));
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
    };
    find("/echo -s ready");
    ASSERT_EQ(win_record_of(win_active.get()), rec);
    const int at_end = rec->scroll_pos;
    ASSERT_EQ(at_end, rec->scroll_end);

    find("/findtext needle");
    const int at_30 = rec->scroll_pos;
    EXPECT_LT(at_30, at_end) << "the view did not move up to line 30";
    find("/findtext needle");
    const int at_10 = rec->scroll_pos;
    EXPECT_LT(at_10, at_30) << "the second search went no further up";
    EXPECT_EQ(beeps, 0);

    find("/findtext needle");  // nothing older than line 10
    EXPECT_EQ(rec->scroll_pos, at_10);
    EXPECT_GT(beeps, 0);
    find("/findtext -n needle");
    EXPECT_EQ(rec->scroll_pos, at_30) << "-n goes back down to line 30";
    EXPECT_EQ(beeps, 1);

    // An empty window has nothing to find, in either direction.
    find("/clear");
    ASSERT_EQ(rec->lines, nullptr);
    find("/findtext needle");
    EXPECT_EQ(beeps, 2);
    find("/findtext -n needle");
    EXPECT_EQ(beeps, 3);

    type("/findtext");
    EXPECT_NE(shown().find("/findtext"), std::string::npos) << shown();
}

// ---- Appearance ----

TEST_F(WindowCommands, ColorChangesPaletteAndItemsWithinRange)
{
    const bool had_schemes = color_schemes != nullptr;
    const Palette palette = color_palette_current;
    std::vector<std::int32_t> items;
    for (const ColorItem& item : color_items)
        items.push_back(item.current);
    struct Case {
        const char* typed;
        const char* error;  // empty: no error
    };
    const Case cases[] = {
        {"/color 3 255", ""},
        {"/color \"Own text\" 4", ""},
        {"/color info2 7", ""},
        {"/color 16 255", "* /color: Geçersiz parametre"},
        {"/color -1 255", "* /color: Geçersiz parametre"},
        {"/color 3", "* /color: Yetersiz veya eksik parametre"},
        {"/color Own", "* /color: Yetersiz veya eksik parametre"},
        {"/color own 16", "* /color: Geçersiz parametre"},
        {"/color nothing 2", "* /color: Geçersiz parametre"},
        {"/color \"Own text 4", "* /color: Yetersiz veya eksik parametre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        if (*c.error)
            EXPECT_NE(shown().find(c.error), std::string::npos) << shown();
        else
            EXPECT_EQ(shown().find("* /color"), std::string::npos) << shown();
    }
    EXPECT_EQ(color_palette_current.rgb[3], 255u);
    EXPECT_EQ(color_items[kItemOwnText].current, 4);
    EXPECT_EQ(color_items[kItemInfo2Text].current, 7);
    EXPECT_EQ(color_items[kItemInfoText].current, items[kItemInfoText]) << "info2 named only its item";
    type("/color -r 3");
    EXPECT_EQ(color_palette_current.rgb[3], color_default_rgb(3));
    // -l alone reads the colours of the settings again, here a scheme
    // chosen in the file behind the program's back, and reports nothing.
    type("/color -l");
    ini_write("text", "theme", "Kest Modern", main_ini_path);
    type("/color -l");
    EXPECT_EQ(shown().find("* /color"), std::string::npos) << shown();
    EXPECT_EQ(color_palette_current.rgb[3], color_nearest_on_screen(3299627));
    // A scheme is named as its name is kept: blanks typed twice name the
    // same scheme, bare or quoted; a name that differs otherwise names none.
    const struct {
        const char* typed;
        unsigned long rgb3;  // palette entry 3 afterwards
        bool error;
    } schemes[] = {
        {"/color -s kest   classic", 37632, false},
        {"/color -s \"  PLACID    hues \"", 1508038, false},
        {"/color -s Kest Modern", 3299627, false},
        {"/color -s Kest Mod ern", 3299627, true},
    };
    for (const auto& c : schemes) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(shown().find("* /color: Geçersiz parametre") != std::string::npos, c.error) << shown();
        EXPECT_EQ(color_palette_current.rgb[3], color_nearest_on_screen(static_cast<ColorRgb>(c.rgb3)));
    }
    if (!had_schemes)
        color_schemes_free();
    color_palette_current = palette;
    for (std::size_t k = 0; k < items.size(); ++k)
        color_items[k].current = items[k];
}

// A colour changed with /color shows at once in the open windows: the
// editbox text and a list box's background and text take the new colours.
TEST_F(WindowCommands, ColorRepaintsTheEditboxesAndListsOfOpenWindows)
{
    const Palette palette = color_palette_current;
    std::vector<std::int32_t> items;
    for (const ColorItem& item : color_items)
        items.push_back(item.current);
    type("/window -l @L");
    WindowRecord* list_window = window("@L");
    ASSERT_TRUE(list_window && list_window->listbox.get());
    auto rgb_of = [](int index) {
        ColorRgb c = color_palette_current.rgb[index];
        return QColor(color_rgb_red(c), color_rgb_green(c), color_rgb_blue(c));
    };
    struct Case {
        const char* typed;
        QWidget* widget;
        QPalette::ColorRole role;
        int index;
    };
    const Case cases[] = {
        {"/color \"Editbox text\" 4", status->editbox.get(), QPalette::Text, 4},
        {"/color Listbox 2", list_window->listbox.get(), QPalette::Base, 2},
        {"/color \"Listbox text\" 9", list_window->listbox.get(), QPalette::Text, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(shown().find("* /color"), std::string::npos) << shown();
        EXPECT_EQ(c.widget->palette().color(QPalette::Active, c.role), rgb_of(c.index));
    }
    color_palette_current = palette;
    for (std::size_t k = 0; k < items.size(); ++k)
        color_items[k].current = items[k];
    color_apply_all();
}

TEST_F(WindowCommands, EditboxSetsTextSelectionAndSubmits)
{
    type("/window -e @ed");
    type("/window @out");
    WindowRecord* rec = window("@ed");
    ASSERT_TRUE(rec && rec->editbox.get());
    type("/editbox -b3 -e5 @ed hello world");
    EXPECT_EQ(edit_get_text(rec->editbox), "hello world");
    int sel_start = -1;
    int sel_end = -1;
    edit_get_sel(rec->editbox, &sel_start, &sel_end);
    EXPECT_EQ(sel_start, 2);
    EXPECT_EQ(sel_end, 5);
    type("/editbox -p @ed spaced");
    EXPECT_EQ(edit_get_text(rec->editbox), "spaced ");
    type("/editbox -v @ed ignored");
    EXPECT_EQ(edit_get_text(rec->editbox), "spaced ") << "v keeps the text";
    type("/editbox -n @ed /aline @out submitted");
    EXPECT_EQ(lines_of("@out"), (Lines{"submitted"}));
    EXPECT_EQ(edit_get_text(rec->editbox), "");
    type("/editbox -o @ed x");
    EXPECT_NE(shown().find("* /editbox: Geçersiz pencere"), std::string::npos) << shown();
    type("/editbox =nobody x");
    EXPECT_NE(shown().find("* /editbox: Böyle Bir Nick Bulunamadı"), std::string::npos) << shown();
}

// ---- A window seen late ----

// A hidden window makes its editbox when first shown. What was done to it
// before is there then, as in a window shown from the start: its printed
// lines wrapped, its font in the box, the focus in the box on activation.
TEST_F(WindowCommands, AHiddenWindowShownLaterMatchesOneShownAtOnce)
{
    std::string long_text;
    for (int i = 0; i < 40; ++i)
        long_text += "word" + std::to_string(i) + " ";
    long_text.pop_back();
    type("/window -e @early 0 0 300 200");
    type("/window -he @late 0 0 300 200");
    WindowRecord* early = window("@early");
    WindowRecord* late = window("@late");
    ASSERT_TRUE(early && late && early->editbox.get());
    EXPECT_FALSE(late->editbox.get()) << "no box before the window is seen";
    for (const char* w : {"@early", "@late"}) {
        type(std::string("/font ") + w + " 14 Courier New");
        type(std::string("/aline -p ") + w + " " + long_text);
    }
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(lines_of("@late"), Lines{long_text});
    EXPECT_EQ(eval("$editbox(@late)"), "") << "an empty box, not a missing one";

    type("/window -n @late");
    type("/window -r @late");
    type("/window -a @late");
    ASSERT_TRUE(late->hwnd->isVisible());
    ASSERT_TRUE(late->editbox.get());
    EXPECT_TRUE(late->editbox->isVisible());
    wl_text_rewrap(early);
    wl_text_rewrap(late);
    EXPECT_GT(late->line_count, 2) << "the long line is wrapped";
    EXPECT_EQ(late->line_count, early->line_count);
    EXPECT_EQ(late->text_area->geometry(), early->text_area->geometry());
    EXPECT_EQ(late->editbox->geometry(), early->editbox->geometry());
    ASSERT_TRUE(late->font);
    EXPECT_EQ(late->editbox->font().family(), late->font->family());
    EXPECT_EQ(late->editbox->font(), early->editbox->font());
    if (QApplication::activeWindow()) {
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(late->editbox.get()));
    }
}

// A script reaches the editbox of a window that was never shown: setting it
// makes the box with the text; a window without an editbox still has none.
TEST_F(WindowCommands, ScriptsReachTheEditboxOfANeverShownWindow)
{
    type("/window -he @quiet");
    type("/window -h @bare");
    WindowRecord* quiet = window("@quiet");
    WindowRecord* bare = window("@bare");
    ASSERT_TRUE(quiet && bare);
    type("/editbox @quiet hello there");
    EXPECT_EQ(printed(), "");
    ASSERT_TRUE(quiet->editbox.get());
    EXPECT_EQ(eval("$editbox(@quiet)"), "hello there");
    EXPECT_FALSE(quiet->hwnd->isVisible()) << "setting the text does not show the window";
    type("/window -r @quiet");
    type("/window -a @quiet");
    EXPECT_EQ(edit_get_text(quiet->editbox), "hello there");

    type("/editbox @bare text");
    EXPECT_NE(shown().find("* /editbox: Geçersiz pencere"), std::string::npos) << shown();
    type("/window -n @bare");
    type("/window -r @bare");
    type("/window -a @bare");
    ASSERT_TRUE(bare->hwnd->isVisible());
    EXPECT_FALSE(bare->editbox.get());
    EXPECT_FALSE(bare->editbox2.get());
}

// The lines kept in a hidden window's history come back, newest first, in
// the box it makes when first shown, by the arrow keys.
TEST_F(WindowCommands, AHiddenWindowsHistoryComesBackInTheBoxMadeWhenShown)
{
    type("/window -he @late 0 0 300 200");
    WindowRecord* late = window("@late");
    ASSERT_TRUE(late);
    ASSERT_FALSE(late->editbox.get());
    edit_history_add(late, 0, "first line");
    edit_history_add(late, 0, "second line");
    type("/window -n @late");
    type("/window -r @late");
    type("/window -a @late");
    ASSERT_TRUE(late->hwnd->isVisible());
    ASSERT_TRUE(late->editbox.get());
    const struct {
        int key;
        const char* text;
    } steps[] = {{38, "second line"}, {38, "first line"}, {40, "second line"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        win_post(late->hwnd.get(), WM_APP_WINDOW_KEY, static_cast<uintptr_t>(step.key), 0);
        window_test_pump();
        EXPECT_EQ(edit_get_text(late->editbox), step.text);
    }
}

TEST_F(WindowCommands, FontGivesTheWindowFaceAndSize)
{
    type("/window @f");
    WindowRecord* rec = window("@f");
    ASSERT_TRUE(rec);
    type("/font @f 14 Courier New");
    EXPECT_EQ(rec->font_face, "Courier New") << shown();
    EXPECT_EQ(rec->font_size, 14);
    EXPECT_EQ(rec->font_weight, 400);
    type("/font -b @f 16");
    EXPECT_EQ(rec->font_face, "Courier New") << "a size alone keeps the face";
    EXPECT_EQ(rec->font_size, 16);
    EXPECT_EQ(rec->font_weight, 700);
    type("/font @nothing 12 Arial");
    EXPECT_NE(shown().find("Geçersiz parametre"), std::string::npos) << shown();
}

// A face after the size may stand in quotes, and a number after it is the
// charset: the quotes and the number were taken into the face's name, which
// no font has, and the window kept its charset.
TEST_F(WindowCommands, FontTakesACharsetAfterTheFaceAndLeavesItsQuotesOut)
{
    type("/window @f");
    WindowRecord* rec = window("@f");
    ASSERT_TRUE(rec);
    const struct {
        const char* typed;
        const char* face;
        int size;
        int charset;
    } cases[] = {
        {"/font @f 12 \"DejaVu Sans Mono\" 162", "DejaVu Sans Mono", 12, 162},
        {"/font @f 13 DejaVu Sans Mono 0", "DejaVu Sans Mono", 13, 0},
        {"/font @f 14 \"DejaVu Sans Mono\"", "DejaVu Sans Mono", 14, 0},
        {"/font @f 15 Courier New", "Courier New", 15, 0},
        {"/font @f 16 \"Courier New\" 162", "Courier New", 16, 162},
        {"/font @f 16 \"Courier New\" 162", "Courier New", 16, 162},   // again: the same
        {"/font @f 17 162", "Courier New", 17, 162},                     // a charset alone keeps the face
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(rec->font_face, c.face) << shown();
        EXPECT_EQ(rec->font_size, c.size);
        EXPECT_EQ(rec->font_charset, c.charset);
    }
}

// A channel's nick list is as wide as its characters in the window's font:
// a new font makes it wider or narrower at once, as a window opened with
// that font would have it. A width the user dragged and saved stays.
TEST_F(WindowCommands, FontResizesTheNickListMeasuredInIt)
{
    const NicklistDefaults saved_defaults = nicklist_defaults();
    NicklistDefaults defaults = saved_defaults;
    defaults.width = 0;   // measured in characters
    nicklist_set_defaults(defaults);
    ini_write("nicklist", "#genis", nullptr, "");
    WindowRecord* chan = window_test_open("#genis", kWinChannel, 0, conn);
    ASSERT_TRUE(chan && chan->listbox.get());
    ASSERT_GT(chan->side_list_chars, 0);
    auto measured = [chan] {
        QString sample;
        for (int i = 0; i < chan->side_list_chars; ++i)
            sample += (i % 2) ? QLatin1Char('I') : QLatin1Char('W');
        return QFontMetrics(*chan->font).horizontalAdvance(sample) + 3;
    };
    std::vector<int> widths;
    for (const char* typed : {"/font #genis 30 DejaVu Sans Mono", "/font #genis 9 DejaVu Sans Mono",
                              "/font #genis 9 DejaVu Sans Mono"}) {
        SCOPED_TRACE(typed);
        type(typed);
        ASSERT_TRUE(chan->font);
        EXPECT_EQ(chan->side_list_width, measured());
        widths.push_back(chan->side_list_width);
    }
    EXPECT_GT(widths[0], widths[1]) << "the small font makes the list narrower";
    EXPECT_EQ(widths[1], widths[2]) << "the same font again changes nothing";

    ini_write("nicklist", "#genis", "right,140", "");
    type("/font #genis 30 DejaVu Sans Mono");
    EXPECT_EQ(chan->side_list_width, 140) << "a saved width is the user's";
    ini_write("nicklist", "#genis", nullptr, "");
    nicklist_set_defaults(saved_defaults);
}

// A size below zero counts in points; what the window gets is what its
// stored setting gives back after a restart.
TEST_F(WindowCommands, FontSizeInPointsIsStoredAsTheWindowShowsIt)
{
    const int dpi = font_logpixelsy();
    const struct {
        const char* line;
        int size;
        int weight;
    } cases[] = {
        {"/font -s -10 Arial", 10 * dpi / 72, 400},
        {"/font -sb -1 Arial", dpi / 72, 700},
        {"/font -s -72 Arial", dpi, 400},
        {"/font -s 1 Arial", 1, 400},
        {"/font -s 100 Arial", 100, 400},
        {"/font -s 0 Arial", 12, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        type(c.line);
        EXPECT_EQ(status->font_face, "Arial");
        EXPECT_EQ(status->font_size, c.size);
        EXPECT_EQ(status->font_weight, c.weight);
        // Read again from the settings, as a restart does.
        WindowFont f;
        std::string value;
        ini_read("fonts", "fstatus", "", value, 306, main_ini_path);
        font_parse_setting(value, f, dpi);
        EXPECT_EQ(f.size, c.size) << value;
        EXPECT_EQ(f.weight, c.weight) << value;
        // Asked again, nothing changes.
        type(c.line);
        EXPECT_EQ(status->font_size, c.size);
    }
}

// -z makes one font the default of every kind, keeping only the script
// editor's font; alone it clears every window's own font.
TEST_F(WindowCommands, FontForAllKindsReplacesTheWholeSection)
{
    ini_write("fonts", "fscripts", "Courier New,14", main_ini_path);
    ini_write("fonts", "f#old", "Arial,420", main_ini_path);
    ini_write("fonts", "fchannel", "Arial,9", main_ini_path);
    type("/font -zb 15 Courier New");
    EXPECT_EQ(status->font_face, "Courier New") << shown();
    EXPECT_EQ(status->font_size, 15);
    EXPECT_EQ(status->font_weight, 700);
    auto read = [&](const char* key) {
        std::string v;
        ini_read("fonts", key, "", v, 306, main_ini_path);
        return v;
    };
    for (const char* key : {"fstatus", "fchannel", "fquery", "fdccs", "fdccg", "flist", "ffinger",
                            "fwwwlist", "fnotify", "flinks"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(read(key), "Courier New,715,1,0");
    }
    EXPECT_EQ(read("f#old"), "");
    EXPECT_EQ(read("fscripts"), "Courier New,14");
    type("/font -z");
    EXPECT_EQ(read("fstatus"), "");
    EXPECT_EQ(read("fchannel"), "");
    EXPECT_EQ(read("fscripts"), "Courier New,14");
    EXPECT_EQ(status->font_face, "FixedSys") << "the window takes its kind's default again";
    EXPECT_EQ(status->font_size, 12);
}

TEST_F(WindowCommands, DqwindowAndMenubarReportTheirState)
{
    type("/dqwindow on");
    EXPECT_EQ(opt(OPT_SINGLE_MESSAGE_WINDOW), 1);
    EXPECT_NE(shown().find("* Özel Pencere Açık"), std::string::npos) << shown();
    type("/dqwindow off");
    EXPECT_EQ(opt(OPT_SINGLE_MESSAGE_WINDOW), 0);
    EXPECT_NE(shown().find("* Özel Pencere Kapalı"), std::string::npos) << shown();
    type("/dqwindow open");
    WindowRecord* msg = window("Message Window");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->subtype, kQueryMessages);
    type("/dqwindow open");
    int count = 0;
    for (WindowRecord* r = win_list; r; r = r->next)
        count += r->type == kWinQuery && r->subtype == kQueryMessages;
    EXPECT_EQ(count, 1) << "open twice keeps one message window";
    type("/dqwindow close");
    window_test_pump();
    EXPECT_EQ(window("Message Window"), nullptr);
    type("/menubar off");
    EXPECT_NE(shown().find("* Menubar gösterimi kapalı"), std::string::npos) << shown();
    type("/menubar maybe");
    EXPECT_EQ(shown(), "") << "another word does nothing";
}

TEST_F(WindowCommands, TraySwitchesSetTheirOptionsOnly)
{
    struct Case {
        const char* typed;
        OptionId option;
        int value;
    };
    const Case cases[] = {
        {"/tray -t1", OPT_MINIMISE_TO_TRAY, 1},
        {"/tray -t", OPT_MINIMISE_TO_TRAY, 0},
        {"/tray -t5", OPT_MINIMISE_TO_TRAY, 1},
        {"/tray -t0", OPT_MINIMISE_TO_TRAY, 0},
        {"/tray -m1", OPT_TRAY_ICON_ALWAYS, 1},
        {"/tray -c1", OPT_TRAY_SINGLE_CLICK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int others = opt(OPT_START_IN_TRAY);
        type(c.typed);
        EXPECT_EQ(opt(c.option), c.value);
        EXPECT_EQ(opt(OPT_START_IN_TRAY), others) << "an option not named stays";
    }
    type("/tray");
    EXPECT_NE(shown().find("* /tray: Yetersiz veya eksik parametre"), std::string::npos) << shown();
    type("/tray -i2 nothing.ico");
    EXPECT_NE(shown().find("* /tray: Dosya bulunamadı 'nothing.ico'"), std::string::npos) << shown();
}

// ---- /log ----

TEST_F(WindowCommands, LogOnWritesIntoTheLogFolderOnly)
{
    type("/window @lg");
    type("/log on @lg");
    WindowRecord* rec = window("@lg");
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->logging) << shown();
    EXPECT_TRUE(file_path_is_inside(rec->log_path, log_folder())) << rec->log_path;
    type("/log off @lg");
    EXPECT_FALSE(rec->logging);

    const std::string outside = (dir.parent_path() / "kest-escape.log").string();
    fs::remove(outside);
    for (const std::string& bad : {std::string("../kest-escape.log"), std::string("logs/../../kest-escape.log"),
                                   outside, std::string("\"") + outside + "\""}) {
        SCOPED_TRACE(bad);
        type("/log on @lg -f " + bad);
        EXPECT_NE(shown().find("* /log: Geçersiz parametre"), std::string::npos) << shown();
        EXPECT_FALSE(rec->logging);
        EXPECT_FALSE(fs::exists(outside));
    }
    type("/log on @lg -f mine.log");
    EXPECT_TRUE(rec->logging);
    EXPECT_EQ(fs::path(rec->log_path).filename(), "mine.log");
    type("/log on @lg");
    EXPECT_TRUE(rec->logging) << "on again restarts logging";
}

// A file named without a window is for the window the line is typed in; no
// window called "-f ..." is stored for later.
TEST_F(WindowCommands, LogOnWithOnlyAFileLogsTheCurrentWindowThere)
{
    struct Case {
        const char* typed;
        const char* file;
    } cases[] = {
        {"/log on -f \"özel kayıt.log\"", "özel kayıt.log"},
        {"/log on -F yalın.log", "yalın.log"},
        {"/log on -f  \" boşluklu.log \" ", "boşluklu.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(c.typed);
        EXPECT_TRUE(status->logging) << shown();
        EXPECT_EQ(fs::path(status->log_text).filename(), fs::path(c.file)) << shown();
        EXPECT_TRUE(file_path_is_inside(status->log_text, log_folder())) << status->log_text;
        std::ifstream ini(main_ini_path);
        const std::string settings((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
        EXPECT_EQ(settings.find("\n-f"), std::string::npos) << settings;
        EXPECT_EQ(settings.find("\n-F"), std::string::npos) << settings;
    }
    enter("/log on -f ../../dışarı.log");
    EXPECT_NE(shown().find("* /log: Geçersiz parametre"), std::string::npos) << shown();
    enter("/log off");
    EXPECT_FALSE(status->logging);
}

TEST_F(WindowCommands, LogForAWindowNotOpenIsStored)
{
    type("/log off #later");
    std::string value;
    ini_read("logging", "#later", "", value, kMediumTextSize, main_ini_path);
    EXPECT_EQ(value, "off");
    EXPECT_NE(shown().find("#later"), std::string::npos);
    type("/log default #later");
    ini_read("logging", "#later", "", value, kMediumTextSize, main_ini_path);
    EXPECT_EQ(value, "");
    type("/log on #later -f ../../etc/kest-nothing");
    EXPECT_NE(shown().find("* /log: Geçersiz parametre"), std::string::npos) << shown();
    ini_read("logging", "#later", "", value, kMediumTextSize, main_ini_path);
    EXPECT_EQ(value, "");
}

// /log reaches an open DCC chat by its nick, with or without "=", in any
// case of its letters; nothing about the chat is stored as a window not open.
TEST_F(WindowCommands, LogReachesADccChatByItsNick)
{
    struct ChatsLogged {
        int was = opt(OPT_LOG_CHATS);
        ChatsLogged() { opt_set(OPT_LOG_CHATS, 1); }
        ~ChatsLogged() { opt_set(OPT_LOG_CHATS, was); }
    } chats_logged;
    WindowRecord* rec = win_record_of(chat_window(kQueryDccChat, "bob", kChatOpen));
    ASSERT_TRUE(rec);
    struct Step {
        const char* line;
        bool logging;
    } steps[] = {
        {"/log on =bob", true},
        {"/log off =BOB", false},
        {"/log on bob", true},
        {"/log off bob", false},
        {"/log default =bob", true},   // a chat follows the queries' default, on
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        type(s.line);
        EXPECT_EQ(rec->logging != 0, s.logging) << shown();
        for (const char* key : {"=bob", "~bob", "bob"}) {
            std::string value;
            ini_read("logging", key, "", value, kMediumTextSize, main_ini_path);
            EXPECT_EQ(value, "") << key;
        }
    }
    type("/log off bob");
    EXPECT_TRUE(file_path_is_inside(rec->log_path, log_folder())) << rec->log_path;
    EXPECT_EQ(fs::path(rec->log_path).filename(), "bob.log");
}

// ---- /debug ----

// /rmdir of the folder the program works in moves the working folder up
// to its parent first; the folder goes and the program keeps a folder that
// exists.
TEST_F(WindowCommands, RmdirOfTheWorkingFolderMovesUpFirst)
{
    const fs::path before = fs::current_path();
    fs::create_directories(dir / "work");
    fs::current_path(dir / "work");
    type("/rmdir work");
    const fs::path now = fs::current_path();
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(dir / "work"));
    EXPECT_EQ(shown().find("* /rmdir"), std::string::npos) << shown();
    EXPECT_EQ(fs::canonical(now), fs::canonical(dir));
}

TEST_F(WindowCommands, DebugFileStaysInTheSettingsFolder)
{
    const std::string outside = (dir.parent_path() / "kest-debug-escape.log").string();
    fs::remove(outside);
    for (const std::string& bad : {std::string("../kest-debug-escape.log"), outside}) {
        SCOPED_TRACE(bad);
        type("/debug " + bad);
        EXPECT_NE(shown().find("* /debug: Geçersiz parametre"), std::string::npos) << shown();
        EXPECT_EQ(conn->debug_target, "");
    }
    // "on" is the file debug.log of the settings folder.
    type("/debug on");
    EXPECT_EQ(conn->debug_target, (dir / "debug.log").string());
    type("/debug off");
    EXPECT_EQ(conn->debug_target, "");
    type("/debug traffic.log");
    EXPECT_EQ(conn->debug_target, (dir / "traffic.log").string());
    EXPECT_NE(shown().find("* Debug verimi Açık (traffic.log)"), std::string::npos) << shown();
    // Asked later, the state names the file the same way.
    type("/debug");
    EXPECT_NE(shown().find("* Debug verimi Açık (traffic.log)"), std::string::npos) << shown();
    type("/debug on");
    type("/debug");
    EXPECT_NE(shown().find("* Debug verimi Açık (debug.log)"), std::string::npos) << shown();
    type("/debug off");
    EXPECT_EQ(conn->debug_target, "");
    EXPECT_NE(shown().find("* Debug verimi Kapalı"), std::string::npos);
    type("/debug");
    EXPECT_NE(shown().find("* Debug verimi Kapalı"), std::string::npos) << shown();
    EXPECT_FALSE(fs::exists(outside));
}

// A debug file that does not exist yet is taken and made by the first line;
// a name no line could ever be written to (a device name, a folder, a file in
// a folder that is not there, a name too long to make) is refused rather
// than reported as on.
TEST_F(WindowCommands, DebugFileIsMadeWhenNewAndRefusedWhenItCouldNeverBeWritten)
{
    fs::create_directories(dir / "sub");
    struct Case {
        std::string typed;
        bool taken;
    } cases[] = {
        {"yeni.log", true},      {"sub/yeni.log", true}, {"\"sub/iki ad.log\"", true},
        {"nul.log", false},      {"sub/COM1", false},    {"sub", false},
        {"sub/", false},         {"yok/yeni.log", false}, {"/dev/null", false},
        // A name longer than the file system takes: no line could ever be
        // written to it, whoever runs the program.
        {"sub/" + std::string(300, 'u') + ".log", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        conn->debug_target.clear();
        type("/debug " + c.typed);
        if (!c.taken) {
            EXPECT_NE(shown().find("* /debug: Geçersiz parametre"), std::string::npos) << shown();
            EXPECT_EQ(conn->debug_target, "");
            continue;
        }
        EXPECT_NE(shown().find("* Debug verimi Açık ("), std::string::npos) << shown();
        const fs::path file = conn->debug_target;
        EXPECT_FALSE(fs::exists(file)) << "nothing written before a line";
        debug_log_line(":srv 001 me :hi", 1, conn);
        debug_log_line(":srv 002 me :again", 1, conn);
        std::ifstream in(file);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all, "<- :srv 001 me :hi\n<- :srv 002 me :again\n");
        type("/debug off");
        fs::remove(file);
    }
    EXPECT_FALSE(fs::exists(dir / "yok"));
}

TEST_F(WindowCommands, DebugWindowGetsLinesAndForgetsItWhenClosed)
{
    conn->debug_target.clear();
    type("/debug -t @raw");
    WindowRecord* rec = window("@raw");
    ASSERT_TRUE(rec) << shown();
    EXPECT_EQ(conn->debug_target, "@raw");
    EXPECT_TRUE(rec->debug_raw);
    DebugSettings s;
    ASSERT_TRUE(debug_conn_settings(conn, s));
    EXPECT_EQ(s.flags, 2);
    debug_window_print(conn, "raw", "<- :srv 001 me :hi", s);
    EXPECT_EQ(eval("$line(@raw,1)").find("<- :srv 001 me :hi") != std::string::npos, true)
        << eval("$line(@raw,1)");
    type("/debug -c off");
    window_test_pump();
    EXPECT_EQ(window("@raw"), nullptr) << "-c closes the debug window";
    // A colour before the target colours the window's lines; an identifier
    // after it filters them.
    type("/debug -i 4 @raw2 rawfilter");
    ASSERT_TRUE(window("@raw2"));
    ASSERT_TRUE(debug_conn_settings(conn, s));
    EXPECT_EQ(s.colour, 4);
    EXPECT_EQ(s.filter, "rawfilter");
    EXPECT_EQ(s.target, "@raw2");
    win_close_request(window("@raw2")->hwnd.get());
    window_test_pump();
    EXPECT_EQ(conn->debug_target, "") << "closing the window ends the copy";
}

// ---- /url ----

TEST_F(WindowCommands, UrlListAddsDeletesAndSavesInsideSettings)
{
    type("/url load urls.ini");  // an empty list from this test's folder
    type("/url delete 1 1 1 1 1 1 1 1");
    type("/url add h http://example.org/ Example");
    type("/url add h example.org");
    EXPECT_EQ(url_list_entries().size(), 1u) << "the same address without scheme and slash is one entry";
    EXPECT_EQ(url_list_entries()[0], "h:example.orgURL:example.org");
    type("/url -i f ftp://files.example.org");
    type("/url add h http://a.example.org A");
    type("/url add m mailto:x@example.org");
    ASSERT_EQ(url_list_entries().size(), 4u);
    type("/url delete h");
    for (const std::string& e : url_list_entries())
        EXPECT_NE(e[0], 'h') << e;
    type("/url delete 1 1");
    EXPECT_TRUE(url_list_entries().empty());
    type("/url add h http://kept.example.org Kept");
    type("/url save mine.ini");
    EXPECT_NE(read_text(dir / "mine.ini").find("URL:http://kept.example.org"), std::string::npos);
    type("/url save ../escape.ini");
    EXPECT_NE(shown().find("* /url: Geçersiz parametre"), std::string::npos) << shown();
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.ini"));
    type("/url show");
    WindowRecord* list = win_find_by_type(kWinUrls, nullptr);
    ASSERT_TRUE(list) << shown();
    ASSERT_EQ(wl_list_count(list), 1);
    EXPECT_EQ(wl_list_text(list, 1), " h\tKept\tURL:http://kept.example.org");
    type("/url add h http://second.example.org Second");
    EXPECT_EQ(wl_list_count(list), 2) << "the open window follows the list";
    type("/url -r 2");
    type("/url hide");
    window_test_pump();
    EXPECT_EQ(win_find_by_type(kWinUrls, nullptr), nullptr);
    type("/url load missing.ini");
    EXPECT_NE(shown().find("* /url: Dosya bulunamadı"), std::string::npos) << shown();
    EXPECT_EQ(url_list_entries().size(), 1u) << "a failed load keeps the list";
}

// A list that cannot be written where /url save points it (a folder of that
// name) says so, keeps the file it had, and is still written there later
// (at exit); the entries are not lost. Saving twice to the folder fails
// twice.
TEST_F(WindowCommands, UrlSaveThatCannotWriteSaysSoAndKeepsTheListFile)
{
    type("/url load urls.ini");
    type("/url delete 1 1 1 1 1 1 1 1");
    type("/url add h http://kept.example.org Cay evi");
    type("/url save urls.ini");
    const std::string file = url_list_file();
    fs::create_directories(dir / "records");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        type("/url save records");
        EXPECT_NE(shown().find("* /url: A\xc3\xa7\xc4\xb1lam\xc4\xb1yor"), std::string::npos) << shown();
        EXPECT_EQ(url_list_file(), file) << "the list file stays the one that was written";
    }
    type("/url add h http://later.example.org Sonra");
    url_save_list(0);   // as at exit
    const std::string text = read_text(dir / "urls.ini");
    EXPECT_NE(text.find("URL:http://kept.example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("URL:http://later.example.org"), std::string::npos) << text;
}

// /url load of another file first writes the list in use to its own file:
// the addresses caught since it was last saved were dropped, and never
// reached urls.ini. Back on urls.ini they are there; the other file is
// left as it was. A list that cannot be written says so and stays.
TEST_F(WindowCommands, UrlLoadOfAnotherFileWritesTheListInUseFirst)
{
    type("/url load urls.ini");
    type("/url delete 1 1 1 1 1 1 1 1");
    type("/url save urls.ini");
    const std::string other_text = "[urls]\nn0=h:BaşkaURL:http://baska.example.org\n";
    {
        std::ofstream out(dir / "other.ini");
        out << other_text;
    }
    type("/url on");
    type("/window @caught");
    type("/echo @caught bak http://yeni.example.org/isik ve www.ikinci.example.org");
    ASSERT_EQ(url_list_entries().size(), 2u) << shown();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        type("/url load other.ini");
        EXPECT_EQ(url_list_entries(), std::vector<std::string>{"h:BaşkaURL:http://baska.example.org"});
        const std::string saved = read_text(dir / "urls.ini");
        EXPECT_NE(saved.find("URL:http://yeni.example.org/isik"), std::string::npos) << saved;
        EXPECT_NE(saved.find("URL:www.ikinci.example.org"), std::string::npos) << saved;
        type("/url load urls.ini");
        EXPECT_EQ(url_list_entries().size(), 2u);
    }
    EXPECT_EQ(read_text(dir / "other.ini"), other_text) << "the file loaded is only read";

    // The list in use cannot be written (its file became a folder): the
    // load says so and the caught addresses stay in the list.
    type("/url add h http://son.example.org Son");
    fs::remove(dir / "urls.ini");
    fs::create_directories(dir / "urls.ini");
    type("/url load other.ini");
    EXPECT_NE(shown().find("* /url: A\xc3\xa7\xc4\xb1lam\xc4\xb1yor"), std::string::npos) << shown();
    EXPECT_EQ(url_list_entries().size(), 3u) << "the list in use stays";
    fs::remove(dir / "urls.ini");
    type("/url save urls.ini");
    EXPECT_NE(read_text(dir / "urls.ini").find("URL:http://son.example.org"), std::string::npos);
    type("/url off");
}

TEST_F(WindowCommands, UrlOpensThroughTheDesktopAndSwitchesTheCatcher)
{
    type("/url");
    EXPECT_TRUE(desktop_opened.empty());
    type("/url https://example.org/page");
    type("/url -an https://example.org/two");
    EXPECT_EQ(desktop_opened, (std::vector<std::string>{"https://example.org/page", "https://example.org/two"}));
    type("/url on");
    EXPECT_NE(shown().find("* URL Yakalayıcı Açık"), std::string::npos);
    EXPECT_EQ(url_catching(), 1);
    type("/window @caught");
    type("/echo @caught see https://caught.example.org/page, then more");
    bool found = false;
    for (const std::string& e : url_list_entries())
        found = found || e.find("URL:https://caught.example.org/page") != std::string::npos;
    EXPECT_TRUE(found) << "a printed address is caught while catching is on";
    type("/url off");
    EXPECT_EQ(url_catching(), 0);
    EXPECT_NE(shown().find("* URL Yakalayıcı Kapalı"), std::string::npos);
    type("/echo @caught and https://missed.example.org here");
    for (const std::string& e : url_list_entries())
        EXPECT_EQ(e.find("missed.example.org"), std::string::npos) << "caught while off: " << e;
}

// ---- /background ----

class BackgroundCommand : public WindowCommands {
protected:
    void TearDown() override
    {
        bg_mdi_clear();  // the area behind the windows outlives the test's windows
        WindowCommands::TearDown();
    }

    // A picture of one colour written into the settings folder.
    std::string picture(const std::string& name, int w, int h, QRgb colour = qRgb(255, 0, 0))
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    std::string stored(const std::string& key)
    {
        std::string value;
        ini_read("background", key.c_str(), "", value, kMediumTextSize, main_ini_path);
        return value;
    }

    // The window's text area as it paints now.
    QImage painted(WindowRecord* rec)
    {
        win_layout(rec->hwnd.get(), kLayoutFull);
        window_test_pump();
        return text_area_render(rec);
    }

    static bool red(const QImage& image, int x, int y)
    {
        return image.pixel(x, y) == qRgb(255, 0, 0);
    }

    // The ticked entries of the window's system menu among the background ones.
    static std::vector<int> ticked(WindowRecord* rec)
    {
        std::vector<int> ids;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                const int id = win_sysmenu_action_id(a);
                if (((id >= 268 && id <= 273) || id == 277 || id == 278) && a->isChecked())
                    ids.push_back(id);
                if (a->menu())
                    walk(a->menu());
            }
        };
        // The menu as the user opens it: made on first use.
        if (QMenu* menu = win_system_menu(rec))
            walk(menu);
        return ids;
    }
};

TEST_F(BackgroundCommand, EachModeDrawsThePictureWhereItBelongs)
{
    picture("dot.png", 8, 8);
    type("/window @pics 0 0 400 300");
    WindowRecord* rec = window("@pics");
    ASSERT_TRUE(rec);
    struct Case {
        const char* letter;
        int mode;
        // Where red must be and where it must not: corners and the middle.
        bool top_left, top_right, middle, bottom_right;
    };
    const Case cases[] = {
        {"c", kBgCentre, false, false, true, false},
        {"f", kBgFill, true, true, true, true},
        {"n", kBgNormal, true, false, false, false},
        {"r", kBgStretch, false, false, true, false},
        {"t", kBgTile, true, true, true, true},
        {"p", kBgPhoto, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        type(std::string("/background -") + c.letter + " @pics dot.png");
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(bg_mode(rec), c.mode);
        EXPECT_EQ(stored("@pics"), "dot.png," + std::to_string(c.mode));
        EXPECT_EQ(ticked(rec), std::vector<int>{268 + c.mode});
        const QImage shot = painted(rec);
        ASSERT_GT(shot.width(), 40);
        ASSERT_GT(shot.height(), 40);
        const int w = shot.width(), h = shot.height();
        EXPECT_EQ(red(shot, 1, 1), c.top_left);
        EXPECT_EQ(red(shot, w - 2, 1), c.top_right);
        EXPECT_EQ(red(shot, w / 2, h / 2), c.middle);
        EXPECT_EQ(red(shot, w - 2, h - 2), c.bottom_right);
    }
    // The text stays on top of the picture.
    type("/background -f @pics dot.png");
    type("/aline @pics WWWWWWWWWWWWWWWWWWWW");
    const QImage shot = painted(rec);
    bool other = false;
    for (int x = 0; x < shot.width() && !other; ++x)
        for (int y = 0; y < shot.height() && !other; ++y)
            other = !red(shot, x, y);
    EXPECT_TRUE(other) << "the line is drawn over the picture";
}

TEST_F(BackgroundCommand, ThePictureComesBackWithTheWindowAndGoesWithX)
{
    picture("dot.png", 8, 8);
    type("/window @again 0 0 300 200");
    type("/background -t @again dot.png");
    type("/window -c @again");
    window_test_pump();
    ASSERT_EQ(window("@again"), nullptr);
    type("/window @again 0 0 300 200");
    WindowRecord* rec = window("@again");
    ASSERT_TRUE(rec);
    EXPECT_EQ(bg_file(rec), (dir / "dot.png").string());
    EXPECT_TRUE(red(painted(rec), 5, 5));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        type("/background -x @again");
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(bg_file(rec), "");
        EXPECT_EQ(stored("@again"), "none");
        EXPECT_FALSE(red(painted(rec), 5, 5));
    }
    // A mode alone keeps the window without a picture.
    type("/background -c @again");
    EXPECT_EQ(bg_mode(rec), kBgCentre);
    EXPECT_FALSE(red(painted(rec), 5, 5));
}

TEST_F(BackgroundCommand, KindDefaultReachesTheOtherChannelsOnly)
{
    picture("dot.png", 8, 8);
    WindowRecord* a = window_test_open("#a", kWinChannel, 0, conn);
    WindowRecord* own = window_test_open("#own", kWinChannel, 0, conn);
    WindowRecord* c = window_test_open("#c", kWinChannel, 0, conn);
    WindowRecord* q = window_test_open("friend", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(a && own && c && q);
    type("/background -n #own dot.png");
    EXPECT_EQ(stored("#own"), "dot.png,2");
    type("/background -ef #a dot.png");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(stored("wchannel"), "dot.png,1");
    EXPECT_EQ(stored("#a"), "");
    EXPECT_EQ(bg_file(c), (dir / "dot.png").string()) << "the other channel uses the default";
    EXPECT_TRUE(bg_uses_kind_default(c));
    EXPECT_EQ(ticked(c), (std::vector<int>{277, 269})) << "the kind's default, and fill";
    EXPECT_EQ(ticked(own), std::vector<int>{270});
    EXPECT_EQ(bg_mode(c), kBgFill);
    EXPECT_EQ(bg_mode(own), kBgNormal) << "a channel's own choice stays";
    EXPECT_EQ(bg_file(q), "") << "a query is another kind";
    EXPECT_EQ(bg_file(status), "");
    // The default goes: the channels that used it lose the picture, the
    // channel with its own keeps it.
    type("/background -ex #a");
    EXPECT_EQ(stored("wchannel"), "");
    EXPECT_EQ(stored("#a"), "none");
    EXPECT_EQ(bg_file(a), "");
    EXPECT_EQ(bg_file(c), "");
    EXPECT_EQ(bg_file(own), (dir / "dot.png").string());
    // Clearing gives a query the photo mode, a channel the normal one.
    type("/background -fx friend");
    EXPECT_EQ(bg_mode(q), kBgPhoto);
    EXPECT_EQ(bg_mode(a), kBgNormal);
}

// DCC chats and file-server windows take their own kind's default, and the
// query default when theirs is empty or "none"; their own key is the name
// after the blank.
TEST_F(BackgroundCommand, ChatsAndFileServersFallBackToTheQueryDefault)
{
    picture("query.png", 8, 8);
    picture("chat.png", 8, 8, qRgb(0, 0, 255));
    picture("own.png", 8, 8, qRgb(0, 255, 0));
    struct Case {
        const char* what;
        int subtype;
        const char* kind_key;
        const char* kind_value;  // nullptr: no key
        const char* own_value;   // under the nick
        const char* file;        // "" for no picture
        bool uses_kind;
    };
    const Case cases[] = {
        {"chat, no wchat", kQueryDccChat, "wchat", nullptr, nullptr, "query.png", true},
        {"chat, wchat none", kQueryDccChat, "wchat", "none", nullptr, "query.png", true},
        {"chat, wchat NONE", kQueryDccChat, "wchat", "NONE", nullptr, "query.png", true},
        {"chat, wchat set", kQueryDccChat, "wchat", "chat.png,1", nullptr, "chat.png", true},
        {"chat, its own key", kQueryDccChat, "wchat", "chat.png,1", "own.png,2", "own.png", false},
        {"chat, own key none", kQueryDccChat, "wchat", "chat.png,1", "none", "", false},
        {"serve, no wserv", kQueryFserve, "wserv", nullptr, nullptr, "query.png", true},
        {"serve, wserv set", kQueryFserve, "wserv", "chat.png,4", nullptr, "chat.png", true},
    };
    ini_write("background", "wquery", "query.png,3", main_ini_path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini_write("background", c.kind_key, c.kind_value, main_ini_path);
        ini_write("background", "bob", c.own_value, main_ini_path);
        QPointer<QWidget> hwnd = chat_window(c.subtype, "bob", kChatOpen);
        WindowRecord* rec = win_record_of(hwnd.data());
        ASSERT_TRUE(rec);
        EXPECT_EQ(bg_file(rec), *c.file ? (dir / c.file).string() : std::string());
        EXPECT_EQ(bg_uses_kind_default(rec) != 0, c.uses_kind);
        win_close(hwnd.data());
        window_test_pump();
        ini_write("background", c.kind_key, nullptr, main_ini_path);
        ini_write("background", "bob", nullptr, main_ini_path);
    }
    // A private query never reads the chat's default.
    ini_write("background", "wquery", nullptr, main_ini_path);
    ini_write("background", "wchat", "chat.png,1", main_ini_path);
    WindowRecord* q = window_test_open("friend", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(q);
    EXPECT_EQ(bg_file(q), "");
}

TEST_F(BackgroundCommand, AWindowNotOpenKeepsTheChoiceForLater)
{
    picture("dot.png", 8, 8);
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"/background -t @later dot.png", "@later", "dot.png,4"},
        {"/background @later dot.png", "@later", "dot.png,4"},  // no mode: nothing written
        {"/background -x @later", "@later", ""},
        {"/background -ec #somechan dot.png", "wchannel", "dot.png,0"},
        {"/background -er someone dot.png", "wquery", "dot.png,3"},
        {"/background -gn dot.png", "wfinger", "dot.png,2"},
        {"/background -dp", "wmessage", ",5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        type(c.line);
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(stored(c.key), c.value);
    }
    // The window opened later takes it.
    type("/background -t @later dot.png");
    type("/window @later 0 0 300 200");
    ASSERT_TRUE(window("@later"));
    EXPECT_EQ(bg_mode(window("@later")), kBgTile);
    EXPECT_TRUE(red(painted(window("@later")), 3, 3));
}

TEST_F(BackgroundCommand, ErrorsAndPicturesThatCannotBeShown)
{
    picture("dot.png", 8, 8);
    picture("huge.png", 17000, 2);  // wider than any picture that loads
    {
        std::ofstream junk(dir / "junk.png");
        junk << "not a picture at all";
    }
    type("/window -l @listonly");
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {"/background -s", "* /background: Yetersiz veya eksik parametre"},
        {"/background -sf missing.png", "* /background: Dosya bulunamadı 'missing.png'"},
        {"/background -f @listonly dot.png", "* /background: Geçersiz pencere"},
        {"/background -sf junk.png", "Dosyası Yüklenemedi"},
        {"/background -sf huge.png", "Dosyası Yüklenemedi"},
        {"/background -l junk.png", "Dosyası Yüklenemedi"},
        {"/background -h missing.png", "* /background: Dosya bulunamadı 'missing.png'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        type(c.line);
        EXPECT_NE(shown().find(c.text), std::string::npos) << shown();
    }
    EXPECT_EQ(bg_file(status), "") << "nothing unloadable is kept";
    EXPECT_EQ(stored("status"), "");
    EXPECT_EQ(stored("@listonly"), "");
    EXPECT_EQ(stored("toolbar"), "");
    EXPECT_EQ(stored("switchbar"), "");
    EXPECT_EQ(bar_bg_has(kBarBgToolbar), 0);
    type("/background -sf junk.png");
    EXPECT_NE(shown().find("* /background: '" + (dir / "junk.png").string() + "' Dosyası Yüklenemedi"),
              std::string::npos)
        << shown();
}

// A photograph larger than any window (a camera's 5000 pixels, a tall
// scan) is shown scaled as its mode says, not refused; the MDI area too.
TEST_F(BackgroundCommand, PicturesLargerThanTheScreenAreShownScaled)
{
    struct Case {
        const char* name;
        int w, h;
        bool across;  // red and green halves side by side, else one above the other
    };
    const Case cases[] = {{"wide.png", 5000, 300, true}, {"tall.png", 300, 6000, false}, {"edge.png", 4097, 50, true}, {"limit.png", 4096, 50, true}};
    type("/window @big 0 0 400 300");
    WindowRecord* rec = window("@big");
    ASSERT_TRUE(rec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(qRgb(0, 255, 0));
        QPainter(&image).fillRect(c.across ? QRect(0, 0, c.w / 2, c.h) : QRect(0, 0, c.w, c.h / 2), qRgb(255, 0, 0));
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        type(std::string("/background -f @big ") + c.name);
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(bg_file(rec), path);
        EXPECT_EQ(stored("@big"), std::string(c.name) + ",1");
        const QImage shot = painted(rec);
        ASSERT_GT(shot.width(), 40);
        ASSERT_GT(shot.height(), 40);
        const int w = shot.width(), h = shot.height();
        EXPECT_TRUE(red(shot, 2, 2));
        const QRgb far = c.across ? shot.pixel(w - 3, 2) : shot.pixel(2, h - 3);
        EXPECT_EQ(far, qRgb(0, 255, 0));
    }
    type("/background -mf wide.png");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(bg_mdi_file(), (dir / "wide.png").string());
}

TEST_F(BackgroundCommand, BarsTakeTheirPicturesFromTheirSwitches)
{
    picture("dot.png", 8, 8);
    picture("blue.png", 8, 8, qRgb(0, 0, 255));
    {
        std::ofstream junk(dir / "junk.png");
        junk << "not a picture at all";
    }
    struct Case {
        const char* letter;
        int bar;
        const char* key;
        QSize drawn;  // for a bar of 20 x 12
    };
    const Case cases[] = {
        {"l", kBarBgToolbar, "toolbar", QSize(20, 12)},
        {"u", kBarBgToolbuttons, "toolbuttons", QSize(8, 8)},  // its own size
        {"h", kBarBgSwitchbar, "switchbar", QSize(20, 12)},
        {"b", kBarBgTreebar, "treebar", QSize(20, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        type(std::string("/background -") + c.letter + " dot.png");
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(stored(c.key), "dot.png");
        EXPECT_EQ(bar_bg_file(c.bar), (dir / "dot.png").string());
        const QImage drawn = bar_bg_get(c.bar, 20, 12);
        ASSERT_EQ(drawn.size(), c.drawn);
        EXPECT_TRUE(red(drawn, c.drawn.width() - 1, c.drawn.height() - 1)) << "tiled to the corner";
        for (const Case& other : cases)
            if (&other > &c) {
                EXPECT_EQ(bar_bg_has(other.bar), 0) << other.key << " stays without a picture";
            }
        // A picture that cannot be loaded keeps the one shown.
        type(std::string("/background -") + c.letter + " junk.png");
        EXPECT_NE(shown().find("Dosyası Yüklenemedi"), std::string::npos) << shown();
        EXPECT_EQ(bar_bg_file(c.bar), (dir / "dot.png").string());
        EXPECT_EQ(stored(c.key), "dot.png");
    }
    // Another picture replaces the first, at a new size too.
    type("/background -l blue.png");
    EXPECT_EQ(bar_bg_get(kBarBgToolbar, 30, 5).pixel(29, 4), qRgb(0, 0, 255));
    EXPECT_EQ(bar_bg_get(kBarBgToolbar, 30, 5).size(), QSize(30, 5));
    EXPECT_EQ(bar_bg_get(kBarBgSwitchbar, 1, 1).pixel(0, 0), qRgb(255, 0, 0)) << "the switchbar keeps its own";
    // Read again at start: the stored keys give the pictures back.
    bar_bg_load_all();
    EXPECT_EQ(bar_bg_file(kBarBgToolbar), (dir / "blue.png").string());
    EXPECT_EQ(bar_bg_file(kBarBgTreebar), (dir / "dot.png").string());
    // Removed, twice over: the key goes, the bar draws nothing.
    for (int round = 0; round < 2; ++round) {
        type("/background -lx");
        EXPECT_EQ(shown(), "");
        EXPECT_EQ(stored("toolbar"), "");
        EXPECT_EQ(bar_bg_has(kBarBgToolbar), 0);
        EXPECT_TRUE(bar_bg_get(kBarBgToolbar, 20, 12).isNull());
    }
    EXPECT_EQ(bar_bg_has(kBarBgSwitchbar), 1) << "the other bars keep theirs";
    for (const char* letters : {"ux", "hx", "bx"})
        type(std::string("/background -") + letters);
    for (const Case& c : cases)
        EXPECT_EQ(bar_bg_has(c.bar), 0) << c.key;
}

TEST_F(BackgroundCommand, TransparentGifPixelsShowTheFillOfTheirPlace)
{
    using namespace picture_files;
    GifFrame frame = gif_solid(0, 0, 6, 6, 1);
    for (int x = 0; x < 6; ++x)
        frame.pixels[static_cast<std::size_t>(x)] = 0;  // the top row opaque red
    frame.transparent = 1;
    const std::string gif = (dir / "clear.gif").string();
    ASSERT_TRUE(write_gif(gif, 6, 6, {qRgb(255, 0, 0), qRgb(0, 255, 0)}, 0, {frame}));

    // A bar: the bar face colour.
    type("/background -h clear.gif");
    EXPECT_EQ(shown(), "");
    const QImage bar = bar_bg_get(kBarBgSwitchbar, 6, 6);
    ASSERT_EQ(bar.size(), QSize(6, 6));
    EXPECT_TRUE(red(bar, 3, 0));
    EXPECT_EQ(bar.pixel(3, 3), QApplication::palette().color(QPalette::Button).rgb());
    type("/background -hx");

    // A window: its Background colour, followed when that colour changes.
    type("/window @clear 0 0 300 200");
    WindowRecord* rec = window("@clear");
    ASSERT_TRUE(rec);
    type("/background -n @clear clear.gif");
    EXPECT_EQ(shown(), "");
    const int before = color_resolve(kColorBackground);
    for (int colour : {2, 3, 2}) {
        SCOPED_TRACE(colour);
        type("/color background " + std::to_string(colour));
        const QImage shot = painted(rec);
        EXPECT_TRUE(red(shot, 3, 0));
        EXPECT_EQ(shot.pixel(3, 3), colour_window_background(rec).rgb());
    }
    type("/color background " + std::to_string(before));
    EXPECT_EQ(color_resolve(kColorBackground), before);
}

// Windows showing one file share its decoded picture: a file rewritten with
// its size and time kept is not read again while a window holds it, a file
// with a new time is, and a picture no window shows any more is dropped.
TEST_F(BackgroundCommand, WindowsShowingOneFileShareOneDecodedPicture)
{
    // A BMP's size depends on its dimensions alone, so a rewrite keeps it.
    const auto write = [&](const char* name, QRgb colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0),
               yellow = qRgb(255, 255, 0);
    const std::string shared = write("shared.bmp", red);
    write("other.bmp", blue);
    const auto size = std::filesystem::file_size(shared);
    const auto time = std::filesystem::last_write_time(shared);
    // Rewritten with another colour, the size checked and the time set.
    const auto rewrite = [&](QRgb colour, std::filesystem::file_time_type when) {
        write("shared.bmp", colour);
        ASSERT_EQ(std::filesystem::file_size(shared), size);
        std::filesystem::last_write_time(shared, when);
    };
    for (const char* name : {"@a", "@b", "@c"})
        type(std::string("/window ") + name + " 0 0 300 200");
    WindowRecord* a = window("@a");
    WindowRecord* c = window("@c");
    ASSERT_TRUE(a && window("@b") && c);
    const auto middle = [&](WindowRecord* rec) {
        const QImage shot = painted(rec);
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    };

    type("/background -f @a shared.bmp");
    type("/background -f @b shared.bmp");
    rewrite(blue, time);
    type("/background -f @c shared.bmp");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(middle(c), red);  // the picture @a and @b already hold
    type("/background -f @c other.bmp");
    EXPECT_EQ(middle(c), blue);  // another file is its own picture
    EXPECT_EQ(middle(a), red);

    // A new time on disk: the file is read again, each time it is set.
    rewrite(green, time + std::chrono::seconds(10));
    type("/background -f @c shared.bmp");
    EXPECT_EQ(middle(c), green);
    EXPECT_EQ(middle(a), red);  // keeps what it showed until set again
    type("/background -f @a shared.bmp");
    EXPECT_EQ(middle(a), green);

    // @b alone held the first picture: closed, it is gone, and the file
    // with its first time back is read anew.
    type("/window -c @b");
    window_test_pump();
    ASSERT_FALSE(window("@b"));
    rewrite(yellow, time);
    type("/background -f @c shared.bmp");
    EXPECT_EQ(middle(c), yellow);
    EXPECT_EQ(middle(a), green);
}

TEST_F(BackgroundCommand, EnlargedPicturesKeepTheirPixelsSharp)
{
    // A 2 x 2 checkerboard filled over a window: only its own two colours.
    QImage board(2, 2, QImage::Format_RGB32);
    board.setPixel(0, 0, qRgb(255, 0, 0));
    board.setPixel(1, 1, qRgb(255, 0, 0));
    board.setPixel(1, 0, qRgb(0, 0, 255));
    board.setPixel(0, 1, qRgb(0, 0, 255));
    ASSERT_TRUE(board.save(QString::fromStdString((dir / "board.png").string()), "PNG"));
    type("/window @sharp 0 0 300 200");
    WindowRecord* rec = window("@sharp");
    ASSERT_TRUE(rec);
    for (const char* mode : {"f", "r"}) {
        SCOPED_TRACE(mode);
        type(std::string("/background -") + mode + " @sharp board.png");
        const QImage shot = painted(rec);
        int blended = 0;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = shot.width() / 2 - 20; x < shot.width() / 2 + 20; ++x) {
                const QRgb p = shot.pixel(x, y);
                if (p != qRgb(255, 0, 0) && p != qRgb(0, 0, 255) && p != colour_window_background(rec).rgb())
                    ++blended;
            }
        EXPECT_EQ(blended, 0);
    }
}

TEST_F(BackgroundCommand, TheAreaBehindTheWindowsTakesItsPicture)
{
    picture("dot.png", 8, 8);
    QMdiArea* mdi = window_test_mdi();
    ASSERT_TRUE(mdi);
    mdi->resize(500, 400);
    // The area as it paints with the windows out of the way.
    auto area_shot = [mdi] {
        const QList<QMdiSubWindow*> children = mdi->subWindowList();
        for (QMdiSubWindow* child : children)
            child->hide();
        const QImage shot = mdi->viewport()->grab().toImage();
        for (QMdiSubWindow* child : children)
            child->show();
        return shot;
    };
    type("/background -mt dot.png");
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(stored("@mdi"), "dot.png,4");
    EXPECT_EQ(bg_mdi_mode(), kBgTile);
    QImage shot = area_shot();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixel(shot.width() / 2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(shot.width() - 3, shot.height() - 3), qRgb(255, 0, 0));
    type("/background -mp");
    EXPECT_EQ(bg_mdi_mode(), kBgCentre) << "photo is not a mode of the area";
    EXPECT_EQ(stored("@mdi"), "dot.png,0");
    shot = area_shot();
    EXPECT_NE(shot.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(255, 0, 0));
    for (int round = 0; round < 2; ++round) {
        type("/background -mx");
        EXPECT_EQ(stored("@mdi"), "");
        EXPECT_EQ(bg_mdi_file(), "");
        shot = area_shot();
        EXPECT_NE(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(255, 0, 0));
    }
}

TEST_F(BackgroundCommand, TheAreaTakesItsStoredPictureAtStart)
{
    picture("dot.png", 8, 8);
    struct Case {
        const char* value;
        int mode;
        bool picture;
    };
    const Case cases[] = {
        {"dot.png,3", kBgStretch, true},
        {"dot.png,5", kBgCentre, true},   // photo is read as centre
        {"dot.png,77", kBgCentre, true},  // out of range
        {"dot.png", kBgNormal, true},
        {"none", kBgNormal, false},
        {"missing.png,4", kBgTile, false},
        {"", kBgNormal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ini_write("background", "@mdi", c.value, main_ini_path);
        bg_init_mdi();
        EXPECT_EQ(bg_mdi_mode(), c.mode);
        EXPECT_EQ(bg_mdi_file(), c.picture ? (dir / "dot.png").string() : std::string());
    }
}

// ---- The message window of /echo -d ----

TEST_F(WindowCommands, EchoToTheMessageWindowOpensItOnceMinimised)
{
    ASSERT_EQ(window("Message Window"), nullptr);
    type("/echo -d first");
    WindowRecord* msg = window("Message Window");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->subtype, kQueryMessages);
    EXPECT_TRUE(win_is_minimised(msg->hwnd.get()));
    EXPECT_EQ(conn->message_window.data(), msg->hwnd.get());
    type("/echo -d second");
    int count = 0;
    for (WindowRecord* r = win_list; r; r = r->next)
        count += r->type == kWinQuery && r->subtype == kQueryMessages;
    EXPECT_EQ(count, 1);
    std::vector<std::string> texts;
    for (const StringNode* n = msg->lines; n; n = n->next)
        if (!n->text.empty())
            texts.push_back(n->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shown(), "") << "nothing goes to the status window";
}

// ---- The log file's save dialog ----

// Answers the next modal file dialog: notes its folder and proposed name,
// then chooses the name given (empty: cancels).
struct FileDialogAnswer {
    std::string folder;
    std::string proposed;
    bool seen = false;
};

void answer_file_dialog(FileDialogAnswer& out, const QString& choice)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, &out, choice] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++*tries > 500)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        out.seen = true;
        out.folder = dialog->directory().absolutePath().toStdString();
        const QStringList chosen = dialog->selectedFiles();
        out.proposed = chosen.isEmpty() ? std::string() : chosen.first().toStdString();
        if (choice.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name box, as the user would.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(choice);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start();
}

TEST_F(WindowCommands, LogFileIsAskedInASaveDialogOnTheLogFolder)
{
    type("/window @asked");
    WindowRecord* rec = window("@asked");
    ASSERT_TRUE(rec);
    type("/aline @asked kept line");
    std::string folder = log_folder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    // Cancelled: no logging and no file.
    FileDialogAnswer cancelled;
    answer_file_dialog(cancelled, QString());
    EXPECT_EQ(log_set_window_mode(rec, 0, 1, 1, "", 1, 0), 0);
    ASSERT_TRUE(cancelled.seen);
    EXPECT_EQ(cancelled.folder, folder);
    EXPECT_EQ(fs::path(cancelled.proposed).filename().string().rfind("@asked", 0), 0u) << cancelled.proposed;
    EXPECT_FALSE(rec->logging);
    auto made = [this] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "logs"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(made(), std::vector<std::string>{"status.log"}) << "the status window logs anyway";

    // Chosen: the window logs there, its lines first.
    FileDialogAnswer chosen;
    answer_file_dialog(chosen, QStringLiteral("picked.log"));
    EXPECT_EQ(log_set_window_mode(rec, 0, 1, 1, "", 1, 0), 1);
    ASSERT_TRUE(chosen.seen);
    EXPECT_TRUE(rec->logging);
    EXPECT_EQ(made(), (std::vector<std::string>{"picked.log", "status.log"}));
    log_flush_all();  // what the one-second tick writes
    EXPECT_NE(read_text(dir / "logs" / "picked.log").find("kept line"), std::string::npos)
        << rec->log_path << "\n" << read_text(dir / "logs" / "picked.log");
    type("/log off @asked");
}

} // namespace
