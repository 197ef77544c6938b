// Log files on real files in a temporary log folder at a fixed date: names
// with network and date, hostile network names, header lines, written
// lines, the day change, trimming, switching a window's logging and
// merging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/tick.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "model/colors.h"
#include "display/logging.h"
#include "irc/link/close.h"
#include "irc/numerics/logon.h"
#include "irc/numerics/query_replies.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/file_size_limit.h"
#include "support/hook_guard.h"
#include "support/lines_fixture.h"

namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t g_now = 0;
std::vector<std::string> g_echoes;

class LoggingTest : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
        saved_log_dir_ = main_settings.log_dir;
        saved_sep_ = main_settings.line_separator;
        saved_stamp_ = time_stamp_format;
        saved_log_stamp_ = time_log_stamp_format;
        // Deep enough that a name climbing out of the log folder still lands
        // in the temporary folder, where the test can see it.
        logs_ = root_ + "d1/d2/logs/";
        fs::create_directories(logs_);
        main_settings.log_dir = logs_;
        main_settings.line_separator = "-";
        time_stamp_format = "[HH:nn]";
        time_log_stamp_format = "";
        g_now = local_time(2008, 12, 31, 12, 0, 0);
        log_hooks = LogHooks{};
        g_echoes.clear();
        log_options();
        for (int k = 0; k < kColorItemCount; ++k)
            saved_items_[k] = color_items[k];
        color_items_init();
        for (ColorItem& item : color_items)
            item.current = item.default_index;
        log_last_day = 0;
    }

    // The clock and the log options every test starts from.
    void log_options()
    {
        time_clock = [] { return g_now; };
        options_reset();
        opt_set(OPT_LOG_DATE_FILENAMES, 0);
        opt_set(OPT_LOG_BY_NETWORK, 1);
        opt_set(OPT_LOG_MAKE_FOLDERS, 0);
        opt_set(OPT_LOG_STRIP_CODES, 0);
        opt_set(OPT_LOG_TIMESTAMP, 1);
        opt_set(OPT_LOG_COLOURS, 1);
        opt_set(OPT_LOG_UNLOCKED, 0);
        opt_set(OPT_LOG_SIZE_LIMIT, 0);
    }

    void TearDown() override
    {
        if (shown_) {
            for (WindowRecord* rec = win_list; rec; rec = rec->next) {
                if (rec->log_file != -1)
                    ::close(rec->log_file);
                rec->log_file = -1;
                rec->logging = 0;
            }
            lines_test_reset();
        }
        for (WindowRecord* rec : records_) {
            if (rec->log_file != -1)
                ::close(rec->log_file);
            rec->log_file = -1;
            rec->logging = 0;
            win_record_free(rec);
        }
        for (Connection* c : conns_)
            conn_free(c);
        options_reset();
        for (int k = 0; k < kColorItemCount; ++k)
            color_items[k] = saved_items_[k];
        log_last_day = 0;
        time_stamp_format = saved_stamp_;
        time_log_stamp_format = saved_log_stamp_;
        main_settings.log_dir = saved_log_dir_;
        main_settings.line_separator = saved_sep_;
    }

    WindowRecord* record(int type, int subtype, const std::string& name, Connection* conn = nullptr)
    {
        WindowRecord* rec = win_record_new(1);
        rec->type = type;
        rec->subtype = subtype;
        rec->name = name;
        rec->conn = conn;
        records_.push_back(rec);
        return rec;
    }

    // A shown channel window of a live connection, not logging, its buffer
    // empty, with the test's settings folder kept.
    WindowRecord* shown_channel(const std::string& name)
    {
        const std::string dir = settings_dir, ini = main_ini_path;
        lines_test_reset();
        settings_dir = dir;
        main_ini_path = ini;
        log_options();
        shown_ = true;
        WindowRecord* rec = lines_test_open(name, kWinChannel, 0, lines_test_conn());
        if (rec) {
            // Not logging until the test says so.
            log_set_window_mode(rec, 0, 0, 0, "", 3, 0);
            lines_test_clear(rec);
        }
        return rec;
    }

    // The lines a window shows, the display parts of one printed line
    // joined, separators left out.
    static std::vector<std::string> shown_lines(const WindowRecord* rec)
    {
        std::vector<std::string> out;
        int serial = -1;
        for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next) {
            if (n->text == "-" || n->text.empty())
                continue;
            if (n->serial == serial && !out.empty())
                out.back() += n->text;
            else
                out.push_back(n->text);
            serial = n->serial;
        }
        return out;
    }

    Connection* connection(const std::string& network)
    {
        Connection* c = conn_new(nullptr);
        c->network = network;
        conns_.push_back(c);
        return c;
    }

    // Files of the log folder (and its subfolders), relative to it.
    std::vector<std::string> log_files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(logs_)) {
            if (e.is_regular_file())
                out.push_back(fs::relative(e.path(), logs_).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempSettingsDir temp_{"kest_logging_"};
    std::string root_, logs_;
    std::string saved_log_dir_, saved_sep_, saved_stamp_, saved_log_stamp_;
    ColorItem saved_items_[kColorItemCount];
    std::vector<WindowRecord*> records_;
    std::vector<Connection*> conns_;
    bool shown_ = false;
};

// ---- Names ----

TEST_F(LoggingTest, WindowNamesBecomeSafeFileNames)
{
    struct Case {
        const char* window;
        const char* file;
    };
    const Case cases[] = {
        {"Status Window", "status.log"},     {"status window", "status.log"},
        {"Message Window", "messages.log"},  {"Finger Window", "finger.log"},
        {"Links List", "links.log"},         {"Urls List", "urls.log"},
        {"Notify List", "notify.log"},       {"Channels List", "chanlist.log"},
        {"#test", "#test.log"},              {"#with blank", "#with blank.log"},
        {"bob", "bob.log"},                  {"Chat bob", "bob.log"},
        {"old.LOG", "old.LOG"},              {"a/b", "a_b.log"},
        {"..", "_..log"},                    {"x:y*z?", "x_y_z_.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::string out;
        EXPECT_EQ(log_base_name(c.window, out, nullptr), 1);
        EXPECT_EQ(out, c.file);
    }
    std::string long_name(400, 'n');
    std::string out;
    log_base_name(long_name, out, nullptr);
    EXPECT_EQ(out, std::string(256, 'n') + ".log");
}

// A long name of Turkish letters is cut before a letter that would cross the
// limit, never inside it: the file name holds whole letters.
TEST_F(LoggingTest, LongNamesAreCutOnWholeLetters)
{
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string window;
        std::string file;
    };
    const Case cases[] = {
        {"a custom window", "@" + times("ş", 200), "@" + times("ş", 127) + ".log"},
        {"a chat, its letters filling the limit", "Chat " + times("ğ", 200), times("ğ", 128) + ".log"},
        {"a letter that would cross the limit", times("n", 255) + "ç", times("n", 255) + ".log"},
        {"a channel", "#" + times("İ", 150), "#" + times("İ", 127) + ".log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(log_base_name(c.window, out, nullptr), 1);
        EXPECT_EQ(out, c.file);
        // Asked again, the same name.
        std::string again;
        log_base_name(c.window, again, nullptr);
        EXPECT_EQ(again, out);
    }
    // So is the network's name that goes into a file or folder name.
    Connection* net = connection("a" + times("ğ", 200));
    EXPECT_EQ(log_network_name(net), "a" + times("ğ", 127));
}

TEST_F(LoggingTest, ComposedPathsCarryNetworkAndDate)
{
    Connection* efnet = connection("EFnet");
    struct Case {
        const char* what;
        int type;
        int dated;
        int period;
        int status_undated;
        int folders;
        int use_network;
        int days_back;
        int day;         // day of December 2008 (0: 1 January 2009)
        const char* file;
        const char* expected;
        int bits;
    };
    const Case cases[] = {
        {"dated channel", kWinChannel, 1, 0, 0, 0, 0, 0, 31, "#test.log", "#test.20081231.log", 4},
        {"undated", kWinChannel, 0, 0, 0, 0, 0, 0, 31, "#test.log", "#test.log", 0},
        {"weekly on the 16th", kWinQuery, 1, 1, 0, 0, 0, 0, 16, "bob.log", "bob.20081214.log", 4},
        {"weekly on the 6th", kWinQuery, 1, 1, 0, 0, 0, 0, 6, "bob.log", "bob.20081201.log", 4},
        {"weekly on the 7th", kWinQuery, 1, 1, 0, 0, 0, 0, 7, "bob.log", "bob.20081207.log", 4},
        {"weekly on the 31st", kWinQuery, 1, 1, 0, 0, 0, 0, 31, "bob.log", "bob.20081221.log", 4},
        {"monthly", kWinQuery, 1, 2, 0, 0, 0, 0, 31, "bob.log", "bob.20081201.log", 4},
        {"a day back over the year", kWinChannel, 1, 0, 0, 0, 0, 1, 0, "#t.log", "#t.20081231.log", 4},
        {"status excepted", kWinStatus, 1, 0, 1, 0, 0, 0, 31, "status.log", "status.log", 0},
        {"status dated", kWinStatus, 1, 0, 0, 0, 0, 0, 31, "status.log", "status.20081231.log", 4},
        {"network in the name", kWinChannel, 1, 0, 0, 0, 1, 0, 31, "#test.log",
         "#test.EFnet.20081231.log", 6},
        {"network folder", kWinChannel, 1, 0, 0, 1, 1, 0, 31, "#test.log",
         "EFnet/#test.20081231.log", 5},
        {"network only for status, channel, query", kWinCustom, 0, 0, 0, 0, 1, 0, 31, "@w.log",
         "@w.log", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_LOG_DATE_FILENAMES, c.dated);
        opt_set(OPT_LOG_DATE_PERIOD, c.period);
        opt_set(OPT_LOG_STATUS_SEPARATE, c.status_undated);
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        g_now = c.day ? local_time(2008, 12, c.day, 12, 0, 0) : local_time(2009, 1, 1, 0, 30, 0);
        std::string out;
        EXPECT_EQ(log_compose_path(logs_ + c.file, c.type, c.use_network, c.days_back, efnet, out),
                  c.bits);
        EXPECT_EQ(out, logs_ + c.expected);
    }
}

TEST_F(LoggingTest, HostileNetworkNamesStayInsideTheLogFolder)
{
    const char* names[] = {"../x", "..", ".", "a/b", "con", "../../etc", "x/../../y", "/abs",
                           "a\\..\\b", "..."};
    for (int folders = 0; folders <= 1; ++folders) {
        for (const char* name : names) {
            SCOPED_TRACE(::testing::Message() << name << (folders ? " as folder" : " in name"));
            opt_set(OPT_LOG_MAKE_FOLDERS, folders);
            Connection* c = connection(name);
            std::string out;
            int bits = log_compose_path(logs_ + "#test.log", kWinChannel, 1, 0, c, out);
            EXPECT_EQ(file_path_is_inside(out, logs_), 1) << out;
            const fs::path rel = fs::path(out).lexically_relative(logs_);
            for (const fs::path& part : rel) {
                EXPECT_NE(part.string(), "..");
                EXPECT_NE(part.string(), ".");
                EXPECT_EQ(file_is_device(part.string()), 0) << part;
            }
            const std::string n = name;
            if (n == "." || n == "..") {
                EXPECT_EQ(bits & 3, 0) << "refused names are not used";
            } else {
                EXPECT_NE(bits & 3, 0);
            }
        }
    }
    // Nothing was made outside the log folder.
    for (const char* folder : {"d1", "d1/d2"}) {
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(root_ + folder))
            entries.push_back(e.path().filename().string());
        EXPECT_EQ(entries.size(), 1u) << folder;
    }
}

// Names a server controls may be longer than a file name can be: the log
// still opens in the log folder, one file a day, the date and extension
// whole; names that fit keep every character.
TEST_F(LoggingTest, VeryLongNamesStillLogOneFileADay)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    const std::string long_net(300, 'N');
    struct Case {
        std::size_t name_length;   // of the channel name after its "#"
        const std::string* network;
        int folders;
        bool cut;
    };
    const std::string short_net = "EFnet";
    const Case cases[] = {
        {200, &short_net, 0, false},  // fits: 201 + 6 + 9 + 4 = 220
        {235, &short_net, 0, false},  // exactly 255
        {236, &short_net, 0, true},   // one more
        {400, &short_net, 0, true},
        {400, &short_net, 1, true},
        {10, &long_net, 0, true},
        {400, &long_net, 0, true},
        {400, &long_net, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name_length << " " << c.network->size() << " "
                                          << c.folders);
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        const std::string name = "#" + std::string(c.name_length, 'c');
        WindowRecord* rec = record(kWinChannel, 0, name, connection(*c.network));
        g_now = local_time(2008, 12, 31, 12, 0, 0);
        ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
        EXPECT_EQ(rec->logging, 1);
        const std::string first = rec->log_path;
        EXPECT_TRUE(ends_with(first, ".20081231.log")) << first;
        EXPECT_LE(fs::path(first).filename().string().size(), 255u);
        EXPECT_EQ(file_path_is_inside(first, logs_), 1) << first;
        EXPECT_TRUE(fs::exists(first));
        if (!c.cut) {
            EXPECT_EQ(fs::path(first).filename().string(),
                      name + (c.folders ? "" : "." + *c.network) + ".20081231.log");
        }
        // The next day has a file of its own.
        g_now = local_time(2009, 1, 1, 12, 0, 0);
        log_reopen_all(nullptr, nullptr, 1);
        EXPECT_TRUE(ends_with(rec->log_path, ".20090101.log")) << rec->log_path;
        EXPECT_NE(rec->log_path, first);
        EXPECT_TRUE(fs::exists(rec->log_path));
        log_set_window_mode(rec, 0, 0, 0, "", 3, 0);
    }
}

// Two channels whose names differ only where a long name is cut for the
// file system log to files of their own, and each finds its own file again
// the next time it logs; a name that fits keeps its plain file.
TEST_F(LoggingTest, LongNamesCutAlikeKeepFilesOfTheirOwn)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        std::string network;
        int folders;
    };
    const Case cases[] = {
        {"Turkish letters, network in the name", "#" + times("ş", 120) + "1", "#" + times("ş", 120) + "2",
         "Kötü/../Ağ", 0},
        {"one byte past the limit", "#" + std::string(235, 'c') + "A", "#" + std::string(235, 'c') + "B",
         "EFnet", 0},
        {"network folders", "#" + std::string(250, 'c') + "A", "#" + std::string(250, 'c') + "B", "EFnet",
         1},
        {"a long network", "#kanal1", "#kanal2", std::string(300, 'N'), 0},
        {"the same letters, another case", "#" + times("ç", 125) + "I", "#" + times("ç", 125) + "ı",
         "EFnet", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        Connection* conn = connection(c.network);
        g_now = local_time(2008, 12, 31, 12, 0, 0);
        WindowRecord* a = record(kWinChannel, 0, c.first, conn);
        WindowRecord* b = record(kWinChannel, 0, c.second, conn);
        ASSERT_EQ(log_set_window_mode(a, 0, 0, 0, "", 2, 0), 1);
        ASSERT_EQ(log_set_window_mode(b, 0, 0, 0, "", 2, 0), 1);
        EXPECT_NE(a->log_path, b->log_path);
        EXPECT_EQ(file_same_path(a->log_path, b->log_path), 0);
        for (WindowRecord* w : {a, b}) {
            EXPECT_LE(fs::path(w->log_path).filename().string().size(), 255u) << w->log_path;
            EXPECT_EQ(file_path_is_inside(w->log_path, logs_), 1) << w->log_path;
            EXPECT_TRUE(ends_with(w->log_path, ".20081231.log")) << w->log_path;
        }
        log_write_line(a, "line of the first", 1, kColorNormalText);
        log_write_line(b, "line of the second", 1, kColorNormalText);
        const std::string first_path = a->log_path;
        const std::string second_path = b->log_path;
        log_set_window_mode(a, 0, 0, 0, "", 3, 0);
        log_set_window_mode(b, 0, 0, 0, "", 3, 0);
        const std::string first_text = slurp(first_path);
        const std::string second_text = slurp(second_path);
        EXPECT_NE(first_text.find("line of the first"), std::string::npos);
        EXPECT_EQ(first_text.find("line of the second"), std::string::npos);
        EXPECT_NE(second_text.find("line of the second"), std::string::npos);
        EXPECT_EQ(second_text.find("line of the first"), std::string::npos);
        // Logging again, each comes back to the file it had.
        ASSERT_EQ(log_set_window_mode(a, 0, 0, 0, "", 2, 0), 1);
        EXPECT_EQ(a->log_path, first_path);
        log_set_window_mode(a, 0, 0, 0, "", 3, 0);
    }
    // A name that fits is not marked.
    opt_set(OPT_LOG_MAKE_FOLDERS, 0);
    const std::string fits = "#" + std::string(235, 'c');
    WindowRecord* plain = record(kWinChannel, 0, fits, connection("EFnet"));
    ASSERT_EQ(log_set_window_mode(plain, 0, 0, 0, "", 2, 0), 1);
    EXPECT_EQ(fs::path(plain->log_path).filename().string(), fits + ".EFnet.20081231.log");
    log_set_window_mode(plain, 0, 0, 0, "", 3, 0);
}

TEST_F(LoggingTest, LoggingKeysOfWindowNames)
{
    EXPECT_EQ(log_logging_key("Status Window", 0, nullptr), "status");
    EXPECT_EQ(log_logging_key("Message Window", 0, nullptr), "messages");
    EXPECT_EQ(log_logging_key("Chat bob", 0, nullptr), "bob");
    EXPECT_EQ(log_logging_key("#chan", 0, nullptr), "#chan");
    ini_write("logging", "#chan", "   on", main_ini_path);
    std::string value;
    log_logging_key("#chan", 1, &value);
    EXPECT_EQ(value, "on");
}

// ---- Headers and lines ----

TEST_F(LoggingTest, ADatedLogBeginsAndEndsWithItsHeaderLines)
{
    WindowRecord* rec = shown_channel("#test");
    ASSERT_NE(rec, nullptr);
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    ASSERT_EQ(log_set_window_mode(rec, 1, 1, 0, "", 2, 0), 1);
    EXPECT_EQ(rec->logging, 1);
    EXPECT_EQ(rec->log_path, logs_ + "#test.20081231.log");
    EXPECT_EQ(rec->log_text, logs_ + "#test.log");
    std::string key;
    ini_read("logging", "#test", "", key, 1074, main_ini_path);
    EXPECT_EQ(key, "d1/d2/logs/#test.log");  // relative to the settings folder
    EXPECT_EQ(shown_lines(rec), std::vector<std::string>({"* " + rec->log_path + " Loglanmaya başladı"}));

    log_write_line(rec, "hello", 0, kColorNormalText);
    g_now += 60;
    ASSERT_EQ(log_set_window_mode(rec, 1, 1, 0, "", 3, 0), 1);
    EXPECT_EQ(rec->logging, 0);
    EXPECT_EQ(rec->log_file, -1);

    // The window's notice came after the log opened: it is logged as any
    // line printed there, in its Info text colour.
    const std::string text = slurp(logs_ + "#test.20081231.log");
    EXPECT_EQ(text,
              "\r\n"
              "Oturum Başlatıldı: Wed Dec 31 12:00:00 2008\r\n"
              "Ident Oturumu:  #test\r\n"
              "\x03" "02[12:00] * " + logs_ + "#test.20081231.log Loglanmaya başladı\r\n"
              "[12:00] hello\r\n"
              "Oturum Kapatıldı: Wed Dec 31 12:01:00 2008\r\n");
    ini_read("logging", "#test", "", key, 1074, main_ini_path);
    EXPECT_EQ(key, "off");
}

// A log whose last line was left unfinished (the program stopped in the
// middle, a line added by hand) has that line ended before the next session
// begins, so the session keeps its empty opening line; a log that ends
// with its line end, or an empty one, gets nothing more.
TEST_F(LoggingTest, ALogEndingInTheMiddleOfALineIsEndedBeforeTheNextSession)
{
    const std::string opening = "\r\nOturum Başlatıldı: Wed Dec 31 12:00:00 2008\r\nIdent Oturumu:  #yarım\r\n";
    const struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"cut in the middle", "eski satır\r\nyarım kalan", "eski satır\r\nyarım kalan\r\n"},
        {"cut after the carriage return", "eski satır\r", "eski satır\r\n"},
        {"ended", "eski satır\r\n", "eski satır\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRecord* rec = record(kWinChannel, 0, "#yarım");
        const std::string path = logs_ + "#yarım.log";
        spit(path, c.before);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
            log_set_window_mode(rec, 0, 0, 0, "", 7, 0);
        }
        const std::string closing_free = slurp(path);
        EXPECT_EQ(closing_free, c.after + opening + opening);
        fs::remove(path);
    }
}

TEST_F(LoggingTest, DccChatHeaderNamesThePartnerOnly)
{
    WindowRecord chat;
    chat.type = kWinQuery;
    chat.subtype = kQueryDccChat;
    chat.name = "Chat bob";
    EXPECT_TRUE(ends_with(log_open_header(&chat, g_now), "Ident Oturumu:  bob\r\n"));
    EXPECT_EQ(log_day_line(g_now), "Oturum Zamanı: Wed Dec 31 12:00:00 2008");
}

TEST_F(LoggingTest, LinesAreWrittenByTheLoggingOptions)
{
    color_items[4].current = 2;  // Info text
    struct Case {
        const char* what;
        int strip, stamp, colours;
        const char* log_stamp;
        std::string text;
        std::uint32_t colour;
        int no_stamp;
        std::string expected;
    };
    const Case cases[] = {
        {"stamped", 0, 1, 1, "", "hi", kColorNormalText, 0, "[12:00] hi\r\n"},
        {"no stamp asked", 0, 1, 1, "", "hi", kColorNormalText, 1, "hi\r\n"},
        {"stamps off", 0, 0, 1, "", "hi", kColorNormalText, 0, "hi\r\n"},
        {"colour prefix first", 0, 1, 1, "", "hi", kColorInfoText, 0, "\x03" "02[12:00] hi\r\n"},
        {"palette index colour", 0, 1, 1, "", "hi", 4, 1, "\x03" "04hi\r\n"},
        {"two-digit palette index", 0, 1, 1, "", "hi", 15, 1, "\x03" "15hi\r\n"},
        {"colours off", 0, 1, 0, "", "hi", kColorInfoText, 0, "[12:00] hi\r\n"},
        {"Ctrl+Z becomes a blank", 0, 0, 0, "", "a\x1A" "b\x1A", kColorNormalText, 0, "a b \r\n"},
        {"Ctrl+Z first and twice", 0, 0, 0, "", "\x1A\x1A" "c", kColorNormalText, 0, "  c\r\n"},
        {"codes stripped", 1, 0, 0, "", "\x02" "bold\x03" "4,5red\x0F\x1F" "u\x16", kColorNormalText,
         0, "boldredu\r\n"},
        {"codes kept", 0, 0, 0, "", "\x02" "b", kColorNormalText, 0, "\x02" "b\r\n"},
        {"only codes: nothing", 1, 1, 1, "", "\x02\x03" "4\x0F", kColorInfoText, 0, ""},
        {"empty: nothing", 0, 1, 1, "", "", kColorInfoText, 0, ""},
        {"log stamp blanks collapsed", 0, 1, 0, "<HH:nn>   ::", "x", kColorNormalText, 0,
         "<12:00> :: x\r\n"},
        {"log stamp codes stripped", 1, 1, 0, "\x02[HH]\x02", "x", kColorNormalText, 0,
         "[12] x\r\n"},
    };
    WindowRecord* rec = record(kWinChannel, 0, "#t");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_LOG_STRIP_CODES, c.strip);
        opt_set(OPT_LOG_TIMESTAMP, c.stamp);
        opt_set(OPT_LOG_COLOURS, c.colours);
        time_log_stamp_format = c.log_stamp;
        rec->log_path = logs_ + "case" + std::to_string(n++) + ".log";
        rec->logging = 1;
        log_write_line(rec, c.text, c.no_stamp, c.colour);
        log_flush(rec);
        if (rec->log_file != -1)
            ::close(rec->log_file);
        rec->log_file = -1;
        EXPECT_EQ(slurp(rec->log_path), c.expected);
    }
    // A window that is not logging writes nothing.
    rec->logging = 0;
    rec->log_path = logs_ + "off.log";
    log_write_line(rec, "hi", 0, kColorNormalText);
    EXPECT_FALSE(fs::exists(rec->log_path));
}

// A channel's home page, which no window shows, is noted in the channel's
// log while the channel logs, and nowhere while it does not.
TEST_F(LoggingTest, AChannelsHomePageIsNotedInItsLog)
{
    opt_set(OPT_LOG_TIMESTAMP, 0);
    opt_set(OPT_LOG_COLOURS, 0);
    logging_install();
    WindowRecord* rec = record(kWinChannel, 0, "#t");
    for (int logging : {1, 0}) {
        SCOPED_TRACE(logging);
        rec->log_path = logs_ + "home" + std::to_string(logging) + ".log";
        rec->logging = logging;
        channel_home_page.fire(rec, "http://home.example.org/");
        log_flush(rec);
        if (rec->log_file != -1)
            ::close(rec->log_file);
        rec->log_file = -1;
        if (logging)
            EXPECT_EQ(slurp(rec->log_path), "#t Web Sayfası  http://home.example.org/\r\n");
        else
            EXPECT_FALSE(fs::exists(rec->log_path));
    }
    logging_uninstall();
}

TEST_F(LoggingTest, FilesAreClosedAfterEachLineOnlyWhenSoSet)
{
    WindowRecord* rec = record(kWinQuery, kQueryPrivate, "bob");
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    log_write_line(rec, "one", 0, kColorNormalText);
    EXPECT_NE(rec->log_file, -1);
    opt_set(OPT_LOG_UNLOCKED, 1);
    log_write_line(rec, "two", 0, kColorNormalText);
    EXPECT_EQ(rec->log_file, -1);
    log_write_line(rec, "three", 0, kColorNormalText);
    EXPECT_EQ(rec->log_file, -1);
    EXPECT_TRUE(ends_with(slurp(rec->log_path), "[12:00] one\r\n[12:00] two\r\n[12:00] three\r\n"));
}

// A server that opens windows without end (joins us to a thousand channels)
// must not use up the files the program may open: past a limit, the log
// opened longest ago lets go of its file and opens it again for its next
// line, which lands after the lines it wrote before. Below the limit every
// log keeps its file.
TEST_F(LoggingTest, ManyLoggingWindowsHoldABoundedNumberOfFiles)
{
    auto open_count = [this] {
        std::size_t n = 0;
        for (const WindowRecord* rec : records_) n += rec->log_file != -1;
        return n;
    };
    std::vector<WindowRecord*> chans;
    for (std::size_t i = 0; i < 10; ++i) {
        chans.push_back(record(kWinChannel, 0, "#k" + std::to_string(i)));
        ASSERT_EQ(log_set_window_mode(chans.back(), 0, 0, 0, "", 2, 0), 1);
        log_write_line(chans.back(), "bir", 0, kColorNormalText);
    }
    EXPECT_EQ(open_count(), 10u);

    const std::size_t total = kLogOpenMax + 50;
    for (std::size_t i = chans.size(); i < total; ++i) {
        chans.push_back(record(kWinChannel, 0, "#k" + std::to_string(i)));
        ASSERT_EQ(log_set_window_mode(chans.back(), 0, 0, 0, "", 2, 0), 1) << i;
        log_write_line(chans.back(), "bir", 0, kColorNormalText);
    }
    EXPECT_LE(open_count(), kLogOpenMax);
    EXPECT_EQ(chans.front()->log_file, -1);
    EXPECT_NE(chans.back()->log_file, -1);

    // Every window writes again, the first ones through a file opened anew.
    for (WindowRecord* rec : chans) log_write_line(rec, "iki", 0, kColorNormalText);
    EXPECT_LE(open_count(), kLogOpenMax);
    for (WindowRecord* rec : chans) log_set_window_mode(rec, 0, 0, 0, "", 3, 0);
    EXPECT_EQ(open_count(), 0u);
    for (WindowRecord* rec : chans) {
        SCOPED_TRACE(rec->name);
        const std::string text = slurp(rec->log_path);
        EXPECT_NE(text.find("[12:00] bir\r\n[12:00] iki\r\nOturum Kapatıldı: "), std::string::npos);
    }
}

TEST_F(LoggingTest, AFileHoldingOnlyHeaderLinesIsDeletedWhenLoggingStops)
{
    WindowRecord* quiet = record(kWinChannel, 0, "#quiet");
    WindowRecord* busy = record(kWinChannel, 0, "#busy");
    ASSERT_EQ(log_set_window_mode(quiet, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(busy, 0, 0, 0, "", 2, 0), 1);
    log_write_line(busy, "something said", 0, kColorNormalText);
    log_write_line(quiet, "-", 1, kColorNormalText);  // a separator is no content
    log_set_window_mode(quiet, 0, 0, 0, "", 3, 0);
    log_set_window_mode(busy, 0, 0, 0, "", 3, 0);
    EXPECT_FALSE(fs::exists(logs_ + "#quiet.log"));
    EXPECT_TRUE(fs::exists(logs_ + "#busy.log"));
}

TEST_F(LoggingTest, ContentOfLogFilesIsFoundFromTheEnd)
{
    const std::string headers = "\r\nOturum Başlatıldı: x\r\nIdent Oturumu:  #a\r\nOturum Kapatıldı: y\r\n";
    struct Case {
        const char* what;
        std::string content;
        int expected;
    };
    const std::vector<Case> cases = {
        {"empty file", "", 0},
        {"headers only", headers + headers, 0},
        {"coloured header", "\x03" "01Oturum Kapatıldı: y\r\n", 0},
        {"a line at the start", "said\r\n" + headers, 1},
        {"a line without break at the end", headers + "said", 1},
        {"a line across blocks", std::string(9000, 'z') + "\r\n" + headers, 1},
        {"separators only", "-\r\n-\r\n" + headers, 0},
        {"many header blocks", [&] {
             std::string s;
             for (int i = 0; i < 500; ++i)
                 s += headers;
             return s;
         }(), 0},
        {"a line far back", [&] {
             std::string s = "first words\r\n";
             for (int i = 0; i < 500; ++i)
                 s += headers;
             return s;
         }(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(logs_ + "c.log", c.content);
        EXPECT_EQ(log_file_has_content(logs_ + "c.log"), c.expected);
    }
    EXPECT_EQ(log_file_has_content(logs_ + "missing.log"), -1);
}

// ---- Day change ----

TEST_F(LoggingTest, TheDayChangeOpensANewDatedFileAndMarksUndatedOnes)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    opt_set(OPT_LOG_STATUS_SEPARATE, 1);  // status windows keep one file
    g_now = local_time(2008, 12, 31, 23, 59, 30);
    WindowRecord* chan = record(kWinChannel, 0, "#test");
    WindowRecord* status = record(kWinStatus, 0, "Status Window");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(status, 0, 0, 0, "", 2, 0), 1);
    log_write_line(chan, "last words of the year", 1, kColorNormalText);
    log_day_check();  // remembers the day
    log_day_check();  // same day: nothing
    EXPECT_EQ(chan->log_path, logs_ + "#test.20081231.log");

    g_now = local_time(2009, 1, 1, 0, 0, 30);
    log_day_check();
    EXPECT_EQ(chan->log_path, logs_ + "#test.20090101.log");
    EXPECT_EQ(chan->logging, 1);
    EXPECT_EQ(status->log_path, logs_ + "status.log");

    const std::string old_file = slurp(logs_ + "#test.20081231.log");
    EXPECT_TRUE(ends_with(old_file, "last words of the year\r\nOturum Kapatıldı: " +
                                        time_ctime_text(g_now) + "\r\n"));
    const std::string new_file = slurp(logs_ + "#test.20090101.log");
    EXPECT_EQ(new_file, "\r\nOturum Başlatıldı: " + time_ctime_text(g_now) +
                            "\r\nIdent Oturumu:  #test\r\n");
    EXPECT_TRUE(ends_with(slurp(logs_ + "status.log"),
                          "Oturum Zamanı: " + time_ctime_text(g_now) + "\r\n"));

    // The new file takes the new day's lines.
    log_write_line(chan, "first words", 1, kColorNormalText);
    log_flush(chan);
    if (chan->log_file != -1)
        ::close(chan->log_file);
    chan->log_file = -1;
    EXPECT_TRUE(ends_with(slurp(logs_ + "#test.20090101.log"), "first words\r\n"));
    EXPECT_EQ(slurp(logs_ + "#test.20081231.log"), old_file);
}

// Lines gather in the window and reach the file on the next tick, before
// a header, and when the window's logging stops or the window goes; a tick
// repeated or a tick with nothing gathered writes nothing twice.
TEST_F(LoggingTest, GatheredLinesReachTheFileOnTheTickAndAtClose)
{
    logging_install();
    WindowRecord* chan = record(kWinChannel, 0, "#flush");
    WindowRecord* other = record(kWinQuery, kQueryPrivate, "bob");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(other, 0, 0, 0, "", 2, 0), 1);
    const std::string header = slurp(chan->log_path);
    const std::string other_header = slurp(other->log_path);

    std::string expected;
    for (int i = 0; i < 50; ++i) {
        const std::string text = "line " + std::to_string(i);
        log_write_line(chan, text, 0, kColorNormalText);
        expected += "[12:00] " + text + "\r\n";
    }
    EXPECT_EQ(slurp(chan->log_path), header);  // not yet written: one write per second

    frame_tick();
    EXPECT_EQ(slurp(chan->log_path), header + expected);
    frame_tick();  // nothing new: nothing written twice
    frame_tick();
    EXPECT_EQ(slurp(chan->log_path), header + expected);
    // The other window had nothing to write.
    EXPECT_EQ(slurp(other->log_path), other_header);

    // Lines after the tick go out when logging stops, before the closing header.
    log_write_line(chan, "last", 0, kColorNormalText);
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 3, 0), 1);
    EXPECT_EQ(slurp(chan->log_path), header + expected + "[12:00] last\r\nOturum Kapatıldı: " +
                                         time_ctime_text(g_now) + "\r\n");
    EXPECT_TRUE(chan->log_pending.empty());
    // Closing one window's log writes no closing line into another's.
    EXPECT_EQ(slurp(other->log_path), other_header);
    log_write_line(other, "bye", 1, kColorNormalText);

    // A window freed with lines gathered writes them, then its closing header.
    const std::string other_path = other->log_path;
    records_.erase(std::remove(records_.begin(), records_.end(), other), records_.end());
    win_record_free(other);
    EXPECT_EQ(slurp(other_path), other_header + "bye\r\nOturum Kapatıldı: " + time_ctime_text(g_now) +
                                     "\r\n");
}

// A disk that fills while a log is written takes whole lines or none: the
// file never ends in half a line (or half a letter), so the lines written
// once there is room again begin on a line of their own. The same holds
// for lines gathered for the tick and for a file closed after each line.
TEST_F(LoggingTest, AFullDiskLeavesOnlyWholeLinesInTheLog)
{
    logging_install();
    const std::string text(100, 'x');
    for (int each_line : {0, 1}) {
        SCOPED_TRACE(each_line);
        opt_set(OPT_LOG_UNLOCKED, each_line);
        WindowRecord* chan = record(kWinChannel, 0, each_line ? "#dolu2" : "#dolu1");
        ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
        const std::string header = slurp(chan->log_path);
        const std::string word = "çalışkanşş" + text;  // Turkish letters, cut nowhere
        std::string expected = header;
        {
            FileSizeLimit full(header.size() + 3 * (word.size() + 2) + 50);
            ASSERT_TRUE(full.ok());
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < 3; ++i)
                    log_write_line(chan, word, 1, kColorNormalText);
                frame_tick();
                if (round == 0)
                    expected += word + "\r\n" + word + "\r\n" + word + "\r\n";
                const std::string now = slurp(chan->log_path);
                if (each_line == 0)
                    EXPECT_EQ(now, expected) << "round " << round;
                else  // one line at a time: whole lines up to the limit
                    EXPECT_EQ((now.size() - header.size()) % (word.size() + 2), 0u) << "round " << round;
                EXPECT_EQ(now.compare(0, header.size(), header), 0);
            }
        }
        if (each_line)
            expected = slurp(chan->log_path);
        log_write_line(chan, "sonra", 1, kColorNormalText);
        frame_tick();
        EXPECT_EQ(slurp(chan->log_path), expected + "sonra\r\n");
        ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 3, 0), 1);
    }
}

// A disk that fills while a window logs: of the lines gathered in a second
// those that fit are written whole, and the window says once that its log
// takes no more lines; it says so again only when the log took lines again
// and then failed anew. The same with the file closed after each line.
TEST_F(LoggingTest, AFullDiskIsToldOnceAndTheLinesThatFitAreKept)
{
    const std::string word = "çalışkanşş" + std::string(90, 'x');
    for (int each_line : {0, 1}) {
        SCOPED_TRACE(each_line);
        WindowRecord* rec = shown_channel(each_line ? "#dolu2" : "#dolu1");
        ASSERT_NE(rec, nullptr);
        logging_install();
        opt_set(OPT_LOG_UNLOCKED, each_line);
        ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
        const std::string path = rec->log_path;
        const std::string told = "* '" + path + "' Log Dosyasına Yazılamıyor (disk dolu ya da yazmaya kapalı); satırlar kaydedilemedi";
        auto times_told = [&] {
            const std::vector<std::string> shown = shown_lines(rec);
            return std::count(shown.begin(), shown.end(), told);
        };
        const std::string header = slurp(path);
        {
            FileSizeLimit full(header.size() + 2 * (word.size() + 2) + 10);
            ASSERT_TRUE(full.ok());
            for (int i = 0; i < 5; ++i)
                log_write_line(rec, word, 1, kColorNormalText);
            frame_tick();
            EXPECT_EQ(slurp(path), header + word + "\r\n" + word + "\r\n") << "the two lines that fit";
            EXPECT_EQ(times_told(), 1);
            for (int round = 0; round < 3; ++round) {
                log_write_line(rec, word, 1, kColorNormalText);
                frame_tick();
            }
            EXPECT_EQ(times_told(), 1) << "told once while the disk stays full";
        }
        log_write_line(rec, "yer açıldı", 1, kColorNormalText);
        frame_tick();
        const std::string after = slurp(path);
        EXPECT_TRUE(ends_with(after, "yer açıldı\r\n")) << after;
        {
            FileSizeLimit full(after.size() + 5);
            ASSERT_TRUE(full.ok());
            log_write_line(rec, word, 1, kColorNormalText);
            frame_tick();
            frame_tick();
        }
        EXPECT_EQ(times_told(), 2) << "a new failure after lines went in is told again";
        ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 3, 0), 1);
    }
}

// The same lines make the same file whichever way they reach it: gathered
// and written on the tick, gathered and written when the window goes, or
// written with the file closed after each line; each line's codes, blanks
// for Ctrl+Z, colour prefix and stamp stay its own when lines gather behind
// one another.
TEST_F(LoggingTest, TheFileHoldsTheSameLinesWhetherWrittenOnTheTickAtCloseOrLineByLine)
{
    logging_install();
    color_items[4].current = 2;  // Info text
    struct Line {
        std::string text;
        std::uint32_t colour;
        int no_stamp;
    };
    const std::vector<Line> lines = {
        {"plain", kColorNormalText, 0},
        {"\x02" "bold\x02 and \x03" "4,5red\x0F", kColorInfoText, 0},
        {"a\x1A" "b\x1A", kColorNormalText, 0},
        {"no stamp", 4, 1},
        {"\x02\x03" "4\x0F", kColorInfoText, 0},  // nothing left when stripped
        {"T\xC3\xBCrk\xC3\xA7" "e sat\xC4\xB1r", kColorNormalText, 0},
    };
    for (int strip : {0, 1}) {
        SCOPED_TRACE(strip ? "codes stripped" : "codes kept");
        opt_set(OPT_LOG_STRIP_CODES, strip);
        opt_set(OPT_LOG_UNLOCKED, 0);
        const std::string tag = std::to_string(strip);
        WindowRecord* ticked = record(kWinChannel, 0, "#tick" + tag);
        WindowRecord* closed = record(kWinChannel, 0, "#close" + tag);
        WindowRecord* each = record(kWinChannel, 0, "#each" + tag);
        for (WindowRecord* rec : {ticked, closed, each})
            ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
        const std::string ticked_header = slurp(ticked->log_path);
        const std::string closed_header = slurp(closed->log_path);
        const std::string each_header = slurp(each->log_path);
        auto write_all_lines = [&](WindowRecord* rec) {
            for (const Line& l : lines)
                log_write_line(rec, l.text, l.no_stamp, l.colour);
        };
        write_all_lines(ticked);
        frame_tick();
        write_all_lines(closed);
        const std::string closed_path = closed->log_path;
        records_.erase(std::remove(records_.begin(), records_.end(), closed), records_.end());
        win_record_free(closed);
        opt_set(OPT_LOG_UNLOCKED, 1);
        write_all_lines(each);
        opt_set(OPT_LOG_UNLOCKED, 0);

        const std::string expected =
            strip ? "[12:00] plain\r\n\x03" "02[12:00] bold and red\r\n[12:00] a b \r\n\x03" "04no stamp\r\n"
                    "[12:00] T\xC3\xBCrk\xC3\xA7" "e sat\xC4\xB1r\r\n"
                  : "[12:00] plain\r\n\x03" "02[12:00] \x02" "bold\x02 and \x03" "4,5red\x0F\r\n"
                    "[12:00] a b \r\n\x03" "04no stamp\r\n\x03" "02[12:00] \x02\x03" "4\x0F\r\n"
                    "[12:00] T\xC3\xBCrk\xC3\xA7" "e sat\xC4\xB1r\r\n";
        EXPECT_EQ(slurp(ticked->log_path), ticked_header + expected);
        const std::string closing = "Oturum Kapatıldı: " + time_ctime_text(g_now) + "\r\n";
        EXPECT_EQ(slurp(closed_path), closed_header + expected + closing);
        EXPECT_EQ(slurp(each->log_path), each_header + expected);
    }
}

// However fast lines come, no more than 64 KB wait in a window: a flood
// reaches the file in large writes before the tick, every line in order.
TEST_F(LoggingTest, AFloodIsWrittenInBoundedPieces)
{
    WindowRecord* chan = record(kWinChannel, 0, "#flood");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    const std::string header = slurp(chan->log_path);
    const std::string text(99, 'x');   // with a digit, the stamp and "\r\n": 110 bytes a line
    std::size_t largest = 0;
    for (int i = 0; i < 2000; ++i) {
        log_write_line(chan, text + std::to_string(i % 10), 0, kColorNormalText);
        largest = std::max(largest, chan->log_pending.size());
    }
    EXPECT_LT(largest, 64u * 1024u);
    const std::string part = slurp(chan->log_path);
    EXPECT_GT(part.size(), header.size() + 64u * 1024u);  // written without a tick
    log_flush(chan);
    const std::string all = slurp(chan->log_path);
    ASSERT_EQ(all.size(), header.size() + 2000u * 110u);
    for (int i : {0, 1, 999, 1999}) {
        SCOPED_TRACE(i);
        const std::size_t at = header.size() + static_cast<std::size_t>(i) * 110u;
        EXPECT_EQ(all.substr(at, 110), "[12:00] " + text + std::to_string(i % 10) + "\r\n");
    }
    log_flush(chan);  // again: nothing more
    EXPECT_EQ(slurp(chan->log_path), all);
}

// A clock set back over midnight leaves the logs in the new day's file:
// yesterday's file is not opened again, and the new day's is opened once.
TEST_F(LoggingTest, AClockSetBackOverMidnightKeepsTheNewDaysFile)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    g_now = local_time(2008, 12, 31, 23, 59, 59);
    WindowRecord* chan = record(kWinChannel, 0, "#geri");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    log_day_check();
    g_now = local_time(2009, 1, 1, 0, 0, 1);
    log_day_check();
    ASSERT_EQ(chan->log_path, logs_ + "#geri.20090101.log");
    const std::string old_file = slurp(logs_ + "#geri.20081231.log");
    g_now = local_time(2008, 12, 31, 23, 59, 58);
    log_day_check();
    log_write_line(chan, "geri alınan saat", 1, kColorNormalText);
    log_flush(chan);
    EXPECT_EQ(chan->log_path, logs_ + "#geri.20090101.log");
    g_now = local_time(2009, 1, 1, 0, 0, 2);
    log_day_check();
    EXPECT_EQ(chan->log_path, logs_ + "#geri.20090101.log");
    EXPECT_EQ(slurp(logs_ + "#geri.20081231.log"), old_file);
    const std::string new_file = slurp(logs_ + "#geri.20090101.log");
    EXPECT_EQ(new_file.find("Oturum Başlatıldı:"), new_file.rfind("Oturum Başlatıldı:"));
    EXPECT_EQ(new_file.find("Oturum Kapatıldı:"), std::string::npos);
    EXPECT_NE(new_file.find("geri alınan saat\r\n"), std::string::npos);
}

// The day's file change takes the gathered lines into the old day's file.
TEST_F(LoggingTest, GatheredLinesStayInTheirDaysFile)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    g_now = local_time(2008, 12, 31, 23, 59, 59);
    WindowRecord* chan = record(kWinChannel, 0, "#days");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    log_day_check();
    log_write_line(chan, "before midnight", 0, kColorNormalText);
    g_now = local_time(2009, 1, 1, 0, 0, 0);
    log_write_line(chan, "after midnight", 0, kColorNormalText);  // a tick late
    log_day_check();
    log_flush(chan);
    const std::string old_file = slurp(logs_ + "#days.20081231.log");
    const std::string new_file = slurp(logs_ + "#days.20090101.log");
    EXPECT_NE(old_file.find("[23:59] before midnight\r\n"), std::string::npos);
    EXPECT_EQ(new_file.find("before midnight"), std::string::npos);
    // A line written before the tick saw the new day is the old file's.
    EXPECT_NE(old_file.find("[00:00] after midnight\r\n"), std::string::npos);
}

// Every tick asks for the day: the day line goes into each log once per
// new day, however many ticks follow, and again only on the next day.
TEST_F(LoggingTest, TheDayLineIsWrittenOncePerLogAndDay)
{
    opt_set(OPT_LOG_DATE_FILENAMES, 0);
    g_now = local_time(2008, 12, 31, 23, 59, 58);
    WindowRecord* chan = record(kWinChannel, 0, "#once");
    WindowRecord* status = record(kWinStatus, 0, "Status Window");
    ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(status, 0, 0, 0, "", 2, 0), 1);
    log_day_check();
    auto day_lines = [](const std::string& text) {
        int n = 0;
        for (std::size_t at = text.find("Oturum Zamanı:"); at != std::string::npos;
             at = text.find("Oturum Zamanı:", at + 1))
            ++n;
        return n;
    };
    struct Step {
        std::time_t when;
        int ticks;
        int lines;   // day lines in each log afterwards
    } steps[] = {
        {local_time(2008, 12, 31, 23, 59, 59), 3, 0},
        {local_time(2009, 1, 1, 0, 0, 1), 1, 1},
        {local_time(2009, 1, 1, 0, 0, 2), 60, 1},
        // The clock set back over midnight (a time service's correction)
        // and forward again: the same new day, not two more.
        {local_time(2008, 12, 31, 23, 59, 57), 2, 1},
        {local_time(2009, 1, 1, 0, 0, 3), 2, 1},
        {local_time(2009, 1, 1, 13, 0, 0), 5, 1},
        {local_time(2009, 1, 2, 0, 0, 0), 30, 2},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.ticks);
        g_now = st.when;
        for (int i = 0; i < st.ticks; ++i)
            log_day_check();
        for (WindowRecord* rec : {chan, status}) {
            SCOPED_TRACE(rec->name);
            EXPECT_EQ(day_lines(slurp(rec->log_path)), st.lines);
        }
    }
}

TEST_F(LoggingTest, ANetworkNameBecomingKnownMovesTheFile)
{
    Connection* conn = connection("");
    WindowRecord* rec = record(kWinChannel, 0, "#test", conn);
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    log_write_line(rec, "before", 1, kColorNormalText);
    EXPECT_EQ(rec->log_path, logs_ + "#test.log");
    conn->network = "../EFnet";
    log_reopen_all(nullptr, conn, 3);
    EXPECT_EQ(rec->log_path, logs_ + "#test._._EFnet.log");
    EXPECT_FALSE(fs::exists(logs_ + "#test.log"));
    log_write_line(rec, "after", 1, kColorNormalText);
    log_flush(rec);
    if (rec->log_file != -1)
        ::close(rec->log_file);
    rec->log_file = -1;
    EXPECT_TRUE(ends_with(slurp(rec->log_path), "before\r\nafter\r\n"));
}

// The logs follow the network's name through the link's own signals: once
// the link is logged on, a window that began its log before the name was
// known moves it to the name that carries the network (or into the
// network's folder); when the link ends without a name, the log moves back
// with its closing header. Another connection's windows stay where they are.
TEST_F(LoggingTest, LogsFollowTheNetworkNameWhenTheLinkLogsOnAndEnds)
{
    struct Case {
        int folders;
        const char* with_network;
    } cases[] = {{0, "#çay.DenemeAğ.log"}, {1, "DenemeAğ/#çay.log"}};
    logging_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with_network);
        fs::remove_all(logs_);
        fs::create_directories(logs_);
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        Connection* conn = connection("");
        Connection* other = connection("");
        WindowRecord* rec = record(kWinChannel, 0, "#çay", conn);
        WindowRecord* elsewhere = record(kWinChannel, 0, "#kahve", other);
        ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
        ASSERT_EQ(log_set_window_mode(elsewhere, 0, 0, 0, "", 2, 0), 1);
        log_write_line(rec, "önce", 1, kColorNormalText);
        log_flush(rec);
        EXPECT_EQ(rec->log_path, logs_ + "#çay.log");

        conn->network = "DenemeAğ";
        other->network = "BaşkaAğ";
        irc_logged_on.fire(conn);
        irc_logged_on.fire(conn);  // a second logon moves nothing further
        EXPECT_EQ(rec->log_path, logs_ + c.with_network);
        EXPECT_EQ(elsewhere->log_path, logs_ + "#kahve.log");
        log_write_line(rec, "sonra", 1, kColorNormalText);
        log_flush(rec);
        EXPECT_EQ(log_files(), (std::vector<std::string>{"#kahve.log", c.with_network}));
        EXPECT_TRUE(ends_with(slurp(logs_ + c.with_network), "önce\r\nsonra\r\n"));

        // Other stages of the link leave the logs alone; its end with no
        // name left brings the log back.
        conn->network.clear();
        irc_link_stage.fire(3, conn);
        EXPECT_EQ(rec->log_path, logs_ + c.with_network);
        irc_link_stage.fire(2, conn);
        EXPECT_EQ(rec->log_path, logs_ + "#çay.log");
        EXPECT_EQ(log_files(), (std::vector<std::string>{"#kahve.log", "#çay.log"}));
        EXPECT_NE(slurp(logs_ + "#çay.log").find("sonra\r\nOturum Kapatıldı:"), std::string::npos);
        for (WindowRecord* w : {rec, elsewhere}) {
            if (w->log_file != -1)
                ::close(w->log_file);
            w->log_file = -1;
            w->logging = 0;
        }
    }
}

// Two servers' status windows write to the same "status.log" while neither
// network is known. When one network becomes known (at its logon, when the
// network option is switched on, or when its window starts logging) that
// window goes on in a file of its own; the shared file, still written by
// the other server's window, stays where it is with all of its lines.
TEST_F(LoggingTest, AFileSharedWithAnotherServersWindowIsNotCarriedOff)
{
    enum How { kLogon, kOptionOn, kStartKnown };
    struct Case {
        How how;
        int folders;
        const char* own;
    } cases[] = {
        {kLogon, 0, "status.İkinciAğ.log"},
        {kLogon, 1, "İkinciAğ/status.log"},
        {kOptionOn, 0, "status.İkinciAğ.log"},
        {kStartKnown, 1, "İkinciAğ/status.log"},
    };
    logging_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        fs::remove_all(logs_);
        fs::create_directories(logs_);
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        opt_set(OPT_LOG_BY_NETWORK, c.how == kOptionOn ? 0 : 1);
        Connection* first = connection("");
        Connection* second = connection(c.how == kStartKnown ? "İkinciAğ" : "");
        WindowRecord* one = record(kWinStatus, 0, "Status Window", first);
        WindowRecord* two = record(kWinStatus, 0, "Status Window", second);
        ASSERT_EQ(log_set_window_mode(one, 0, 0, 0, "", 2, 0), 1);
        log_write_line(one, "birinci önce", 1, kColorNormalText);
        log_flush(one);
        if (c.how != kStartKnown) {
            ASSERT_EQ(log_set_window_mode(two, 0, 0, 0, "", 2, 0), 1);
            EXPECT_EQ(two->log_path, one->log_path);
            log_write_line(two, "ikinci önce", 1, kColorNormalText);
            log_flush(two);
            second->network = "İkinciAğ";
        }
        switch (c.how) {
        case kLogon:
            irc_logged_on.fire(second);
            break;
        case kOptionOn:
            irc_logged_on.fire(second);  // the option is still off: nothing moves
            EXPECT_EQ(two->log_path, logs_ + "status.log");
            opt_set(OPT_LOG_BY_NETWORK, 1);
            log_reopen_all(nullptr, nullptr, 2);
            break;
        case kStartKnown:
            ASSERT_EQ(log_set_window_mode(two, 0, 0, 0, "", 2, 0), 1);
            break;
        }
        EXPECT_EQ(one->log_path, logs_ + "status.log");
        EXPECT_EQ(two->log_path, logs_ + c.own);
        log_write_line(one, "birinci sonra", 1, kColorNormalText);
        log_write_line(two, "ikinci sonra", 1, kColorNormalText);
        log_flush(one);
        log_flush(two);
        const std::string shared = slurp(logs_ + "status.log");
        const std::string own = slurp(logs_ + c.own);
        EXPECT_NE(shared.find("birinci önce\r\n"), std::string::npos);
        EXPECT_NE(shared.find("birinci sonra\r\n"), std::string::npos);
        EXPECT_EQ(shared.find("ikinci sonra"), std::string::npos);
        EXPECT_EQ(own.find("birinci"), std::string::npos);
        EXPECT_TRUE(ends_with(own, "ikinci sonra\r\n"));
        // The window that left begins its own file with the opening lines.
        EXPECT_NE(own.find("Oturum Başlatıldı:"), std::string::npos);
        for (WindowRecord* w : {one, two}) {
            if (w->log_file != -1)
                ::close(w->log_file);
            w->log_file = -1;
            w->logging = 0;
        }
    }

    // A query renamed (the nick changed) leaves a file the same nick's query
    // of the other server still writes to.
    fs::remove_all(logs_);
    fs::create_directories(logs_);
    opt_set(OPT_LOG_BY_NETWORK, 0);
    WindowRecord* one = record(kWinQuery, kQueryPrivate, "ali", connection(""));
    WindowRecord* two = record(kWinQuery, kQueryPrivate, "ali", connection(""));
    ASSERT_EQ(log_set_window_mode(one, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(two, 0, 0, 0, "", 2, 0), 1);
    log_write_line(one, "birinci", 1, kColorNormalText);
    log_flush(one);
    two->name = "veli";
    log_reopen_all(two, two->conn, 5);
    EXPECT_EQ(one->log_path, logs_ + "ali.log");
    EXPECT_EQ(two->log_path, logs_ + "veli.log");
    log_write_line(two, "ikinci", 1, kColorNormalText);
    log_flush(one);
    log_flush(two);
    EXPECT_NE(slurp(logs_ + "ali.log").find("birinci\r\n"), std::string::npos);
    EXPECT_EQ(slurp(logs_ + "veli.log").find("birinci"), std::string::npos);
    EXPECT_TRUE(ends_with(slurp(logs_ + "veli.log"), "ikinci\r\n"));
    for (WindowRecord* w : {one, two}) {
        if (w->log_file != -1)
            ::close(w->log_file);
        w->log_file = -1;
        w->logging = 0;
    }
}

// A log file can hold sessions the window did not write: a server whose
// network has no name logged into "status.log" in an earlier run, and a
// network's own file holds its earlier days. When the window's network
// becomes known at the logon, or is gone at the link's end, only the lines of
// the window's own session go to the new name; the earlier sessions stay in
// their files.
TEST_F(LoggingTest, OnlyTheWindowsOwnSessionFollowsTheNetworkName)
{
    struct Case {
        int folders;
        const char* own;
    } cases[] = {{0, "status.BirinciAğ.log"}, {1, "BirinciAğ/status.log"}};
    logging_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        fs::remove_all(logs_);
        fs::create_directories(logs_ + "BirinciAğ");
        opt_set(OPT_LOG_MAKE_FOLDERS, c.folders);
        opt_set(OPT_LOG_BY_NETWORK, 1);
        {
            std::ofstream(logs_ + c.own, std::ios::binary) << "birinci eski\r\n";
        }
        WindowRecord* earlier = record(kWinStatus, 0, "Status Window", connection(""));
        ASSERT_EQ(log_set_window_mode(earlier, 0, 0, 0, "", 2, 0), 1);
        log_write_line(earlier, "ikinci eski", 1, kColorNormalText);
        log_close(earlier, 1);

        Connection* first = connection("");
        WindowRecord* one = record(kWinStatus, 0, "Status Window", first);
        ASSERT_EQ(log_set_window_mode(one, 0, 0, 0, "", 2, 0), 1);
        EXPECT_EQ(one->log_path, logs_ + "status.log");
        log_write_line(one, "birinci önce", 1, kColorNormalText);
        log_flush(one);
        first->network = "BirinciAğ";
        irc_logged_on.fire(first);
        EXPECT_EQ(one->log_path, logs_ + c.own);
        log_write_line(one, "birinci sonra", 1, kColorNormalText);
        log_flush(one);
        const std::string left = slurp(logs_ + "status.log");
        const std::string own = slurp(logs_ + c.own);
        EXPECT_NE(left.find("ikinci eski\r\n"), std::string::npos) << left;
        EXPECT_EQ(left.find("birinci"), std::string::npos) << left;
        EXPECT_EQ(own.find("ikinci"), std::string::npos) << own;
        EXPECT_EQ(own.rfind("birinci eski\r\n", 0), 0u) << own;
        EXPECT_NE(own.find("Oturum Başlatıldı:"), std::string::npos) << own;
        EXPECT_TRUE(ends_with(own, "birinci önce\r\nbirinci sonra\r\n")) << own;

        // The link ends with no name left: the session goes back behind the
        // earlier run's lines, and the network's earlier day stays at home.
        first->network.clear();
        irc_link_stage.fire(2, first);
        EXPECT_EQ(one->log_path, logs_ + "status.log");
        log_write_line(one, "birinci son", 1, kColorNormalText);
        log_flush(one);
        const std::string back = slurp(logs_ + "status.log");
        const std::string home = slurp(logs_ + c.own);
        EXPECT_LT(back.find("ikinci eski"), back.find("birinci önce")) << back;
        EXPECT_EQ(back.find("birinci eski"), std::string::npos) << back;
        EXPECT_NE(back.find("birinci sonra\r\n"), std::string::npos) << back;
        EXPECT_TRUE(ends_with(back, "birinci son\r\n")) << back;
        EXPECT_EQ(home, "birinci eski\r\n");
        for (WindowRecord* w : {one, earlier}) {
            if (w->log_file != -1)
                ::close(w->log_file);
            w->log_file = -1;
            w->logging = 0;
        }
    }
}

// ---- Trimming ----

TEST_F(LoggingTest, TrimmingKeepsTheNewestWholeLines)
{
    opt_set(OPT_LOG_SIZE_LIMIT, 1);
    opt_set(OPT_LOG_SIZE_LIMIT_KB, 1);
    struct Case {
        const char* what;
        int lines;
        bool trimmed;
    };
    const Case cases[] = {
        {"under the limit", 80, false},
        {"just over", 100, true},
        {"far over", 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content;
        for (int i = 0; i < c.lines; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "line %05d\r\n", i);  // 12 bytes
            content += line;
        }
        const std::string path = logs_ + "trim.log";
        spit(path, content);
        EXPECT_EQ(log_trim_file(path), 1);
        const std::string after = slurp(path);
        if (!c.trimmed) {
            EXPECT_EQ(after, content);
            continue;
        }
        EXPECT_LE(after.size(), 1000u * 2 / 3);
        EXPECT_GE(after.size(), 1000u * 2 / 3 - 12);
        EXPECT_TRUE(starts_with(after, "line "));
        EXPECT_TRUE(ends_with(content, after));
    }
    // No temporary file is left behind.
    EXPECT_EQ(log_files(), std::vector<std::string>{"trim.log"});
}

TEST_F(LoggingTest, OpeningALimitedLogTrimsItFirst)
{
    opt_set(OPT_LOG_SIZE_LIMIT, 1);
    opt_set(OPT_LOG_SIZE_LIMIT_KB, 1);
    spit(logs_ + "#big.log", std::string(5000, 'x') + "\r\nkept line\r\n");
    WindowRecord* rec = record(kWinChannel, 0, "#big");
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    if (rec->log_file != -1)
        ::close(rec->log_file);
    rec->log_file = -1;
    EXPECT_TRUE(starts_with(slurp(logs_ + "#big.log"), "kept line\r\n\r\nOturum Başlatıldı:"));
}

// With the size limit on, a log that stays open through a flood keeps to
// the limit: it is trimmed as its lines are written, not only when it is
// opened again, and it keeps the newest whole lines. Without the limit the
// log keeps every line.
TEST_F(LoggingTest, ALimitedLogStaysWithinItsLimitWhileItIsWritten)
{
    struct Case {
        int limit;
        int each_line;
    } cases[] = {{1, 0}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << c.each_line);
        fs::remove_all(logs_);
        fs::create_directories(logs_);
        opt_set(OPT_LOG_SIZE_LIMIT, c.limit);
        opt_set(OPT_LOG_SIZE_LIMIT_KB, 2);
        opt_set(OPT_LOG_UNLOCKED, c.each_line);
        WindowRecord* chan = record(kWinChannel, 0, "#sel", connection(""));
        ASSERT_EQ(log_set_window_mode(chan, 0, 0, 0, "", 2, 0), 1);
        std::uintmax_t largest = 0;
        for (int i = 0; i < 300; ++i) {
            log_write_line(chan, "satır " + std::to_string(i) + " " + std::string(40, 'x'), 1,
                           kColorNormalText);
            if (i % 20 == 19) {
                log_flush(chan);  // the second's tick
                largest = std::max(largest, fs::file_size(chan->log_path));
            }
        }
        log_flush(chan);
        const std::string all = slurp(chan->log_path);
        EXPECT_TRUE(ends_with(all, "satır 299 " + std::string(40, 'x') + "\r\n"));
        if (c.limit) {
            EXPECT_LE(largest, 2000u);
            EXPECT_TRUE(starts_with(all, "satır ")) << all.substr(0, 40);
        } else {
            EXPECT_NE(all.find("satır 0 "), std::string::npos);
        }
        if (chan->log_file != -1)
            ::close(chan->log_file);
        chan->log_file = -1;
        chan->logging = 0;
    }
}

// A log two windows share (the same channel on two servers whose networks
// are unknown) is trimmed, or found empty and deleted, by one of them while
// the other keeps it open: the other's later lines still reach the file
// under the log's name, not a file that is gone.
TEST_F(LoggingTest, TheOtherWindowOfASharedLogKeepsWritingToIt)
{
    enum How { kTrimmedByOpening, kEmptyAtClose, kDeletedByTheOther };
    log_hooks.confirm_delete = [](QWidget*, const std::string&, const std::string&) { return 1; };
    SavedEnv env{"XDG_DATA_HOME"};  // the trash of a folder of the test's own
    ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
    for (How how : {kTrimmedByOpening, kEmptyAtClose, kDeletedByTheOther}) {
        SCOPED_TRACE(how);
        fs::remove_all(logs_);
        fs::create_directories(logs_);
        opt_set(OPT_LOG_SIZE_LIMIT, how == kTrimmedByOpening ? 1 : 0);
        opt_set(OPT_LOG_SIZE_LIMIT_KB, 1);
        WindowRecord* one = record(kWinChannel, 0, "#ortak", connection(""));
        WindowRecord* two = record(kWinChannel, 0, "#ortak", connection(""));
        ASSERT_EQ(log_set_window_mode(one, 0, 0, 0, "", 2, 0), 1);
        if (how == kTrimmedByOpening) {
            // The file grew past the limit behind the open handle (another
            // program of the user's appends to it).
            std::ofstream grow(one->log_path, std::ios::app | std::ios::binary);
            for (int i = 0; i < 60; ++i)
                grow << "birinci " << std::string(40, 'x') << "\r\n";
        }
        ASSERT_NE(one->log_file, -1);
        ASSERT_EQ(log_set_window_mode(two, 0, 0, 0, "", 2, 0), 1);
        ASSERT_EQ(two->log_path, one->log_path);
        if (how == kEmptyAtClose)
            log_set_window_mode(two, 0, 0, 0, "", 3, 0);
        if (how == kDeletedByTheOther) {
            ASSERT_EQ(log_set_window_mode(two, 0, 0, 0, "", 4, 0), 1);
        }
        log_write_line(one, "birinci sonra", 1, kColorNormalText);
        log_flush(one);
        EXPECT_TRUE(ends_with(slurp(logs_ + "#ortak.log"), "birinci sonra\r\n"));
        // The file that still holds the first window's session is kept.
        if (how == kEmptyAtClose) {
            EXPECT_TRUE(starts_with(slurp(logs_ + "#ortak.log"), "\r\nOturum Başlatıldı:"));
        }
        for (WindowRecord* w : {one, two}) {
            if (w->log_file != -1)
                ::close(w->log_file);
            w->log_file = -1;
            w->logging = 0;
        }
    }
}

// ---- Switching ----

TEST_F(LoggingTest, ModesFromTheSettingsAndTheDefaults)
{
    struct Case {
        const char* what;
        const char* stored;  // [logging] value, null for none
        int channels_default;
        int logging;
        const char* path;
    };
    const Case cases[] = {
        {"off", "off", 1, 0, ""},
        {"on", "on", 0, 1, "#c.log"},
        {"a file name", "mine.log", 0, 1, "mine.log"},
        {"default on", nullptr, 1, 1, "#c.log"},
        {"default off", nullptr, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            ini_write("logging", "#c", c.stored, main_ini_path);
        else
            ini_write("logging", "#c", nullptr, main_ini_path);
        opt_set(OPT_LOG_CHANNELS, c.channels_default);
        WindowRecord* rec = record(kWinChannel, 0, "#c");
        log_set_window_mode(rec, 0, 0, 0, "", 6, 0);
        EXPECT_EQ(rec->logging, c.logging);
        if (c.logging) {
            EXPECT_EQ(rec->log_path, logs_ + c.path);
        }
        // The settings are left as they were.
        std::string value;
        log_logging_key("#c", 1, &value);
        EXPECT_EQ(value, c.stored ? c.stored : "");
        log_set_window_mode(rec, 0, 1, 0, "", 7, 0);
        EXPECT_EQ(rec->logging, 0);
        EXPECT_EQ(rec->log_file, -1);
        EXPECT_TRUE(rec->log_path.empty());
        log_logging_key("#c", 1, &value);
        EXPECT_EQ(value, "");
    }
    // Custom windows do not log by default; picture windows never.
    WindowRecord* custom = record(kWinCustom, 0, "@w");
    EXPECT_EQ(log_set_window_mode(custom, 0, 0, 0, "", 5, 0), 1);
    EXPECT_EQ(custom->logging, 0);
    custom->picture = 1;
    EXPECT_EQ(log_set_window_mode(custom, 0, 0, 0, "", 2, 0), 0);
}

TEST_F(LoggingTest, StartingWithTheBufferWritesEveryPrintedLineOnce)
{
    opt_set(OPT_LOG_UNLOCKED, 1);
    WindowRecord* rec = record(kWinQuery, kQueryPrivate, "bob");
    struct Part {
        const char* text;
        int serial;
        std::uint32_t colour;
    };
    const Part parts[] = {{"one ", 1, kColorNormalText}, {"continued", 1, kColorNormalText},
                          {"two", 2, 4}};
    for (const Part& p : parts) {
        StringNode* head = strlist_append(rec->lines, p.text, static_cast<int>(p.colour));
        ASSERT_NE(head, nullptr);
        rec->lines = head;
        rec->lines->prev->serial = p.serial;
    }
    // The save dialog opens on the log folder; the user types another name.
    test_app();
    static std::string title;
    static std::string folder;
    title.clear();
    folder.clear();
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        title = dialog->windowTitle().toStdString();
        folder = dialog->directory().absolutePath().toStdString() + "/";
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(QStringLiteral("chosen.log"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start();
    ASSERT_EQ(log_set_window_mode(rec, 0, 1, 1, "", 1, 0), 1);
    EXPECT_EQ(title, "Logu Farklı Kaydet");
    EXPECT_EQ(fs::path(folder), fs::path(logs_));
    EXPECT_EQ(rec->log_file, -1);
    EXPECT_TRUE(ends_with(slurp(logs_ + "chosen.log"),
                          "Ident Oturumu:  bob\r\none continued\r\n\x03" "04two\r\n"));
}

TEST_F(LoggingTest, AFileThatCannotBeOpenedIsReportedAndLoggingStaysOff)
{
    WindowRecord* rec = shown_channel("#x");
    ASSERT_NE(rec, nullptr);
    main_settings.log_dir = root_ + "missing/";
    EXPECT_EQ(log_set_window_mode(rec, 0, 1, 0, "", 2, 0), 0);
    EXPECT_EQ(rec->logging, 0);
    EXPECT_EQ(shown_lines(rec), std::vector<std::string>({"* '" + root_ + "missing/#x.log' Log Dosyası Açılamıyor"}));
}

// A new day's file that cannot be opened is told in the window, and the
// window goes on logging: its next line, once the file can be made, is in
// the new day's file. A window whose file opens is told nothing.
TEST_F(LoggingTest, ANewDaysFileThatCannotBeOpenedIsToldAndLoggingGoesOn)
{
    WindowRecord* rec = shown_channel("#gün");
    ASSERT_NE(rec, nullptr);
    WindowRecord* other = lines_test_open("#öteki", kWinChannel, 0, lines_test_conn());
    ASSERT_NE(other, nullptr);
    log_set_window_mode(other, 0, 0, 0, "", 3, 0);
    lines_test_clear(other);
    opt_set(OPT_LOG_DATE_FILENAMES, 1);
    g_now = local_time(2008, 12, 31, 23, 59, 30);
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    ASSERT_EQ(log_set_window_mode(other, 0, 0, 0, "", 2, 0), 1);
    log_day_check();
    const std::string blocked = logs_ + "#gün.20090101.log";
    fs::create_directory(blocked);  // the new day's name is taken by a folder

    g_now = local_time(2009, 1, 1, 0, 0, 30);
    log_day_check();
    EXPECT_EQ(rec->logging, 1);
    EXPECT_EQ(rec->log_path, blocked);
    EXPECT_EQ(shown_lines(rec), std::vector<std::string>({"* '" + blocked + "' Log Dosyası Açılamıyor"}));
    EXPECT_EQ(other->logging, 1);
    EXPECT_TRUE(fs::is_regular_file(logs_ + "#öteki.20090101.log"));
    EXPECT_TRUE(shown_lines(other).empty());
    // The same day seen again tells nothing more.
    log_day_check();
    EXPECT_EQ(shown_lines(rec).size(), 1u);

    fs::remove(blocked);
    log_write_line(rec, "yeni günün ilk satırı", 1, kColorNormalText);
    log_flush(rec);
    log_set_window_mode(rec, 0, 0, 0, "", 3, 0);
    EXPECT_NE(slurp(blocked).find("yeni günün ilk satırı\r\n"), std::string::npos);
    EXPECT_EQ(slurp(logs_ + "#gün.20081231.log").find("yeni günün"), std::string::npos);
}

TEST_F(LoggingTest, DeletingTheLogNeedsConfirmationAndGoesOnInANewFile)
{
    WindowRecord* rec = record(kWinChannel, 0, "#del");
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    log_write_line(rec, "secret", 1, kColorNormalText);
    log_flush(rec);
    EXPECT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 4, 0), 0);  // nobody to ask
    EXPECT_NE(slurp(logs_ + "#del.log").find("secret"), std::string::npos);
    log_hooks.confirm_delete = [](QWidget*, const std::string&, const std::string& text) {
        g_echoes.push_back(text);
        return 1;
    };
    // The desktop's trash of a data folder of the test's own: the user's
    // trash never sees the test's files.
    SavedEnv env{"XDG_DATA_HOME"};
    ::setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
    log_set_window_mode(rec, 0, 0, 0, "", 4, 0);
    EXPECT_EQ(g_echoes.back(), "Log Dosyasını Silmek istediğinize emin misiniz?");
    EXPECT_EQ(rec->logging, 1);
    const std::string trashed = slurp(root_ + "data/Trash/files/#del.log");
    EXPECT_NE(trashed.find("secret"), std::string::npos);
    EXPECT_NE(trashed.find("Oturum Kapatıldı:"), std::string::npos) << "the old file got its closing line";
    log_flush(rec);
    const std::string fresh = slurp(logs_ + "#del.log");
    EXPECT_EQ(fresh.find("secret"), std::string::npos);
    EXPECT_NE(fresh.find("Oturum Başlatıldı:"), std::string::npos) << "the new file starts with the headers";
}

// ---- Merging ----

class LogMergeTest : public LoggingTest {
protected:
    void make(const std::string& name, const std::string& content, int age_seconds)
    {
        spit(logs_ + name, content);
        const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds);
        fs::last_write_time(logs_ + name, when);
    }
};

TEST_F(LogMergeTest, SourcesAreMergedByAgeAndDeletedOnlyAfterwards)
{
    make("b.log", "B\r\n", 100);
    make("a.log", "A\r\n", 200);
    make("c.log", "C\r\n", 50);
    ASSERT_EQ(logview_merge({logs_ + "c.log", logs_ + "a.log", logs_ + "b.log"}, logs_ + "all", 1), 1);
    EXPECT_EQ(slurp(logs_ + "all.log"), "A\r\nB\r\nC\r\n");
    EXPECT_EQ(log_files(), std::vector<std::string>{"all.log"});
}

TEST_F(LogMergeTest, TheTargetAmongTheSourcesIsReplacedWhole)
{
    make("b.log", "B\r\n", 100);
    make("a.log", "A\r\n", 200);
    ASSERT_EQ(logview_merge({logs_ + "b.log", logs_ + "a.log"}, logs_ + "b.log", 1), 1);
    EXPECT_EQ(slurp(logs_ + "b.log"), "A\r\nB\r\n");
    EXPECT_EQ(log_files(), std::vector<std::string>{"b.log"});
}

TEST_F(LogMergeTest, AFailedReplaceKeepsEverySourceAndTheTarget)
{
    struct Case {
        const char* what;
        const char* target;
        int delete_merged;
    };
    const Case cases[] = {
        {"new target", "new.log", 1},
        {"existing target", "old.log", 1},
        {"target among the sources", "a.log", 1},
        {"without deleting", "new.log", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(logs_))
            fs::remove_all(e.path(), ec);
        make("a.log", "A\r\n", 200);
        make("b.log", "B\r\n", 100);
        make("old.log", "OLD\r\n", 300);
        log_hooks.merge_replace = [](const std::string&, const std::string&) { return 1; };
        EXPECT_EQ(logview_merge({logs_ + "a.log", logs_ + "b.log"}, logs_ + c.target,
                                c.delete_merged),
                  0);
        EXPECT_EQ(slurp(logs_ + "a.log"), "A\r\n");
        EXPECT_EQ(slurp(logs_ + "b.log"), "B\r\n");
        EXPECT_EQ(slurp(logs_ + "old.log"), "OLD\r\n");
        EXPECT_EQ(log_files(), (std::vector<std::string>{"a.log", "b.log", "old.log"}));
    }
}

TEST_F(LogMergeTest, AMissingSourceMergesNothing)
{
    make("a.log", "A\r\n", 200);
    EXPECT_EQ(logview_merge({logs_ + "a.log", logs_ + "gone.log"}, logs_ + "t.log", 1), 0);
    EXPECT_EQ(log_files(), std::vector<std::string>{"a.log"});
}

TEST_F(LogMergeTest, WindowsWritingToAMergedFileCloseAndReopenIt)
{
    WindowRecord* rec = record(kWinChannel, 0, "#m");
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    log_write_line(rec, "live", 1, kColorNormalText);
    make("older.log", "OLDER\r\n", 5000);
    ASSERT_EQ(logview_merge({logs_ + "older.log", logs_ + "#m.log"}, logs_ + "#m.log", 1), 1);
    EXPECT_EQ(rec->logging, 1);
    log_write_line(rec, "later", 1, kColorNormalText);
    log_flush(rec);
    if (rec->log_file != -1)
        ::close(rec->log_file);
    rec->log_file = -1;
    const std::string text = slurp(logs_ + "#m.log");
    EXPECT_TRUE(starts_with(text, "OLDER\r\n\r\nOturum Başlatıldı:"));
    EXPECT_NE(text.find("live\r\nOturum Kapatıldı:"), std::string::npos);
    EXPECT_TRUE(ends_with(text, "Ident Oturumu:  #m\r\nlater\r\n"));
}

// ---- Installation ----

TEST_F(LoggingTest, InstallPointsTheTickAndTheFreedWindowsAtTheLogs)
{
    logging_uninstall();
    EXPECT_FALSE(tick_second.has_priority(kTickLogDay));
    EXPECT_FALSE(win_record_freeing.has_priority(kRecordFreeingLog));
    const std::size_t without = tick_second.size();
    const std::size_t freeing_without = win_record_freeing.size();
    logging_install();
    logging_install();  // installed twice, it listens once
    EXPECT_TRUE(tick_second.has_priority(kTickLogDay));
    EXPECT_EQ(tick_second.size(), without + 1);
    EXPECT_TRUE(win_record_freeing.has_priority(kRecordFreeingLog));
    EXPECT_EQ(win_record_freeing.size(), freeing_without + 1);

    // Freeing the record writes the closing header.
    WindowRecord* rec = record(kWinChannel, 0, "#bye");
    ASSERT_EQ(log_set_window_mode(rec, 0, 0, 0, "", 2, 0), 1);
    log_write_line(rec, "bye", 1, kColorNormalText);
    records_.erase(std::remove(records_.begin(), records_.end(), rec), records_.end());
    win_record_free(rec);
    EXPECT_NE(slurp(logs_ + "#bye.log").find("bye\r\nOturum Kapatıldı:"), std::string::npos);

    // A window without a log is freed without one being written.
    WindowRecord* quiet = record(kWinChannel, 0, "#quiet");
    records_.erase(std::remove(records_.begin(), records_.end(), quiet), records_.end());
    win_record_free(quiet);
    EXPECT_TRUE(slurp(logs_ + "#quiet.log").empty());
}

}  // namespace
