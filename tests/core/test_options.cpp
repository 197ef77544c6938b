// The option lines of section "options": reading a line of numbers, the
// defaults of every position, the load rules, and writing the lines back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "core/ini.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/time_date.h"
#include "support/test_support.h"
#include "support/hook_guard.h"

namespace {

namespace fs = std::filesystem;

// The lines as an empty settings file loads them (after the load rules: the
// DCC filter countdown of "n3" becomes 60 times its minutes).
const char* const kDefaultLines[kOptionLines] = {
    "0,1,0,1,0,0,300,0,0,0,1,0,0,0,0,0,1,0,0,0,4096,0,1,0,1,1,1,1,0,50,1,0,0,1,0",
    "5,100,1,1,0,0,0,2,0,1,0,1,1,1,1,1,2,1,0,0,1,1,1,0,5,0,1,0,0,0,1,0,0,0,1,10,0",
    "0,1,0,1,1,1,1,1,0,60,120,0,0,1,0,0,0,1,0,120,20,10,0,1,0,1,1,1,0,1,1,1,0,0,1,0,0,0",
    "5000,1,0,0,1,0,1,1,0,1,0,1,0,0,1,1,1,1,1,1,0,0,0,0,1,0,0,0,0,0,1,3,180,0,0,1,0",
    "1,1,1,0,0,0,9999,0,0,1,1,0,1024,1,1,99,60,0,0,1,1,1,1,0,0,5000,1,5,0,0,3,0,1,1,0,0,1",
    "1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,0,1,0,300,30,10,0,1,29,0,0,1,8192,0,0,0,115,0,1,0,1",
    "0,0,0,1,0,0,0,0,0,0,0,1,0,0,1,1,0,1,1,0,0,0,100,1,1,0,1,1,1,0,4,1,0,0,0,0",
    "1,1,1,0,0,1,0,1,1,1,1,1,1,1,0,0,1,70,0,3,0,1,1,1,1,1,0,0,1,1,1,1,0,0,1,0,1",
    "1,2,1,168,1,1,1,2,0,0,1,1,0,0,1,1,1,0,0,0,0,0,168,1,0",
};
// Field counts of the default lines n0 to n8. The first default test checks each line against its
// count.
const int kLineLengths[kOptionLines] = {35, 37, 38, 37, 37, 36, 36, 37, 25};

// std::getline drops a trailing empty field, so "1,2," gives two fields and an empty text gives
// none. An empty field in the middle is kept.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        out.push_back(item);
    return out;
}

// The default line with some positions changed.
std::string line_with(int line, const std::map<int, std::string>& changes)
{
    // at() throws for a position past the line's fields, so a bad case fails instead of writing
    // out of range. For example, line_with(0, {{0, "1"}}) gives n0 with its first field set to 1.
    std::vector<std::string> fields = split(kDefaultLines[line]);
    for (const auto& [pos, value] : changes)
        fields.at(static_cast<std::size_t>(pos)) = value;
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + fields[i];
    return out;
}

// Runs in a child process of its own: a real application on the offscreen
// platform given `screens` monitors (the platform's own configuration file),
// then the load of `lines`; the child exits with the dual-monitor option and
// removes the child's settings folder first.
[[noreturn]] void load_with_screens(int screens, const std::string& root, const std::string& lines)
{
    // The screens sit side by side, each 640 by 480, at x = 0, 640, 1280 and so on.
    std::string config = "{\"screens\": [";
    for (int i = 0; i < screens; ++i)
        config += std::string(i ? "," : "") + "{\"name\": \"screen" + std::to_string(i) + "\", \"x\": " +
                  std::to_string(i * 640) + ", \"y\": 0, \"width\": 640, \"height\": 480}";
    config += "]}";
    const std::string config_file = root + "screens.json";
    spit(config_file, config);
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config_file).c_str(), 1);
    // static because QGuiApplication keeps referring to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    int value = -1;
    {
        // The application lives only inside this block, so it is destroyed before the folder is
        // removed and the process ends.
        QGuiApplication app(argc, argv);
        // The lines already carry their own n keys, so only the section header is added here.
        spit(main_ini_path, "[options]\n" + lines);
        options_load();
        value = opt(OPT_DUAL_MONITORS);
    }
    // _Exit below runs no destructors, so the folder is removed here.
    fs::remove_all(root);
    // _Exit skips destructors and atexit handlers. The option value becomes the exit code that
    // EXPECT_EXIT checks; the values tested are 0, 1 and 2, all valid exit codes.
    std::_Exit(value);
}

class OptionsTest : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
        // Puts every option back to its default, so values set by an earlier test never leak into
        // this one.
        options_reset();
    }

    void TearDown() override
    {
        options_reset();
    }

    // Writes section "options" with the given lines and loads it.
    void load_lines(const std::map<int, std::string>& lines)
    {
        // The whole file is written anew. Lines not in the map are absent and load with their
        // defaults, and an empty map leaves a bare section header.
        std::string text = "[options]\n";
        for (const auto& [line, value] : lines)
            text += "n" + std::to_string(line) + "=" + value + "\n";
        spit(main_ini_path, text);
        options_load();
    }

    TempSettingsDir temp_{"kest_options_"};
    // Path of the fixture's temporary folder, handed to the child processes of the dual-monitor
    // test.
    std::string root_;
};

// ---------------------------------------------------------------------------
// Reading a line of numbers.

TEST(OptionsCsv, ReadsFieldsWithDefaultsForMissingAndEmptyOnes)
{
    // Trace of " 5 , ,-7x, +3": 5; the blank field gives the default 9; -7 stops at the x; +3 is
    // read after skipping the space; a read past the end gives 9 again. A non-empty field with no
    // number, such as "abc", "-" or "+", reads 0, not the default. "12 34" reads 12 and skips the
    // rest of the field. Values past the int range clamp to INT_MAX and INT_MIN.
    struct Case {
        const char* line;
        std::vector<int> expected;  // each read with the default 9
    };
    const Case cases[] = {
        {"1,2,3", {1, 2, 3, 9, 9}},
        {"", {9, 9}},
        {" 5 , ,-7x, +3", {5, 9, -7, 3, 9}},
        {"1,2,", {1, 2, 9}},
        {"1,2,   ", {1, 2, 9}},
        {",,5", {9, 9, 5}},
        {"abc,4", {0, 4}},
        {"-,+", {0, 0, 9}},
        {"12 34,5", {12, 5}},
        {"99999999999,-99999999999", {INT_MAX, INT_MIN, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ini_csv_begin(c.line);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            got.push_back(ini_next_csv_int(9));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(OptionsCsv, EachReadHasItsOwnDefault)
{
    // The default belongs to each call, not to the line: the empty middle field takes 8, and reads
    // past the end take whatever that call passes.
    ini_csv_begin("1,,3");
    EXPECT_EQ(ini_next_csv_int(7), 1);
    EXPECT_EQ(ini_next_csv_int(8), 8);
    EXPECT_EQ(ini_next_csv_int(9), 3);
    EXPECT_EQ(ini_next_csv_int(-4), -4);
}

TEST(OptionsBlockSize, RoundsUpToAPowerOfTwo)
{
    // Anything up to 512 gives 512. Anything up to 32768 rounds up to the next power of two, e.g.
    // 513 gives 1024 and 5000 gives 8192. Anything larger gives 4096.
    const int cases[][2] = {
        {-5, 512}, {0, 512}, {512, 512}, {513, 1024}, {4096, 4096},
        {5000, 8192}, {32768, 32768}, {32769, 4096}, {65536, 4096}, {INT_MAX, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(options_default_block_size(c[0]), c[1]);
    }
}

// ---------------------------------------------------------------------------
// Defaults.

TEST_F(OptionsTest, EmptyFileLoadsAndSavesTheDefaultLines)
{
    // Loads with no option lines written, so every position keeps its default.
    options_load();
    ini_save_options();
    const std::string file = slurp(main_ini_path);
    for (int line = 0; line < kOptionLines; ++line) {
        SCOPED_TRACE(line);
        // Checks the table above itself: each default line has the field count listed in
        // kLineLengths.
        EXPECT_EQ(split(kDefaultLines[line]).size(), static_cast<std::size_t>(kLineLengths[line]));
        EXPECT_EQ(options_line_text(line), kDefaultLines[line]);
        const std::string expected = "n" + std::to_string(line) + "=" + kDefaultLines[line] + "\n";
        // Each saved line must appear as n, the line number, "=", the fields and a newline.
        EXPECT_NE(file.find(expected), std::string::npos) << file;
    }
    // Spot checks of three larger defaults, at n0.20, n3.0 and n5.23.
    EXPECT_EQ(opt(OPT_DCC_PACKET_SIZE), 4096);
    EXPECT_EQ(opt(OPT_BUFFER_LINES), 5000);
    EXPECT_EQ(opt(OPT_SWITCHBAR_BUTTON_HEIGHT), 29);
}

TEST_F(OptionsTest, ValuesBeforeAnyLoadAreTheDefaults)
{
    // Only the fixture's options_reset has run, and no file has been loaded.
    EXPECT_EQ(opt(OPT_BEEP_COUNT), 5);
    EXPECT_EQ(opt(OPT_DCC_LAST_PORT), 5000);
    EXPECT_EQ(opt(OPT_TREEBAR_WIDTH), 168);
    EXPECT_EQ(opt_default(OPT_FLOOD_BYTES), 300);
    EXPECT_EQ(option_value(4, 16, -1), 60);
    // Positions that don't exist give the caller's fallback.
    EXPECT_EQ(option_value(0, 35, -1), -1);
    EXPECT_EQ(option_value(8, 25, -2), -2);
    EXPECT_EQ(option_value(9, 0, -3), -3);
    EXPECT_EQ(option_value(-1, 0, -4), -4);
    // An id that names no position reads 0, whatever was set beside it, and
    // setting it changes nothing.
    option_set_value(0, 34, 77);
    option_set_value(8, 24, 1);
    // Ids for positions just past n0 and n8, a high position, a line past the last, a far line,
    // and negative ids.
    const int nowhere[] = {option_id(0, 35), option_id(0, 36), option_id(0, 63), option_id(8, 25),
                           option_id(9, 0), option_id(200, 1), -1, -64};
    for (int id : nowhere) {
        SCOPED_TRACE(id);
        EXPECT_EQ(opt(static_cast<OptionId>(id)), 0);
        opt_set(static_cast<OptionId>(id), 9);
        EXPECT_EQ(opt(static_cast<OptionId>(id)), 0);
    }
    // The 77 survived every opt_set above, so none of those ids wrote onto n0.34.
    EXPECT_EQ(opt(static_cast<OptionId>(option_id(0, 34))), 77);
    // Reading by coordinates and reading by the id of the same coordinates give the same default.
    EXPECT_EQ(option_value(1, 0, -1), opt_default(static_cast<OptionId>(option_id(1, 0))));
}

// The ids that name what the link, the window manager, start-up and the
// beeps read: each must stand for the line and position of the option
// table, with that position's default, in both directions.
TEST_F(OptionsTest, NamedIdsReadTheirLineAndPosition)
{
    struct Case {
        OptionId id;
        const char* name;
        int line, position, def;
    };
    const Case cases[] = {
        {OPT_CONNECT_ON_STARTUP, "OPT_CONNECT_ON_STARTUP", 0, 0, 0},
        {OPT_BEEP_COUNT, "OPT_BEEP_COUNT", 1, 0, 5},
        {OPT_BEEP_DELAY, "OPT_BEEP_DELAY", 1, 1, 100},
        {OPT_EDITBOX_LINES, "OPT_EDITBOX_LINES", 1, 7, 2},
        {OPT_LOOKUP_LOCAL_HOST, "OPT_LOOKUP_LOCAL_HOST", 1, 11, 1},
        {OPT_MINIMISE_QUERIES, "OPT_MINIMISE_QUERIES", 1, 17, 1},
        {OPT_BEEP_BUILTIN_SOUNDS, "OPT_BEEP_BUILTIN_SOUNDS", 1, 31, 0},
        {OPT_BEEP_SPEAKER, "OPT_BEEP_SPEAKER", 1, 32, 0},
        {OPT_BEEP_REDIRECT_CLICKS, "OPT_BEEP_REDIRECT_CLICKS", 1, 33, 0},
        {OPT_OPTIONS_ON_STARTUP, "OPT_OPTIONS_ON_STARTUP", 2, 1, 1},
        {OPT_LOCAL_LOOKUP_BY_SERVER, "OPT_LOCAL_LOOKUP_BY_SERVER", 2, 4, 1},
        {OPT_RETRY_NEXT_SERVER, "OPT_RETRY_NEXT_SERVER", 2, 23, 1},
        {OPT_ESCAPE_CLOSES_WINDOWS, "OPT_ESCAPE_CLOSES_WINDOWS", 3, 1, 1},
        {OPT_RECONNECT_ON_DISCONNECT, "OPT_RECONNECT_ON_DISCONNECT", 3, 4, 1},
        {OPT_LOOKUP_LOCAL_ADDRESS, "OPT_LOOKUP_LOCAL_ADDRESS", 3, 11, 1},
        {OPT_FINGER_SERVER, "OPT_FINGER_SERVER", 3, 28, 0},
        {OPT_RETRY_ON_FAIL, "OPT_RETRY_ON_FAIL", 4, 14, 1},
        {OPT_RETRY_LIMIT, "OPT_RETRY_LIMIT", 4, 15, 99},
        {OPT_CONNECT_TIMEOUT, "OPT_CONNECT_TIMEOUT", 4, 16, 60},
        {OPT_HIGHLIGHT_UNSEEN, "OPT_HIGHLIGHT_UNSEEN", 4, 21, 1},
        {OPT_ACTIVITY_COLOUR_MESSAGE, "OPT_ACTIVITY_COLOUR_MESSAGE", 4, 27, 5},
        {OPT_ACTIVITY_COLOUR_EVENT, "OPT_ACTIVITY_COLOUR_EVENT", 4, 30, 3},
        {OPT_MDI_STATUS, "OPT_MDI_STATUS", 5, 0, 1},
        {OPT_MDI_CHANNEL, "OPT_MDI_CHANNEL", 5, 1, 1},
        {OPT_MDI_QUERY, "OPT_MDI_QUERY", 5, 2, 1},
        {OPT_MDI_TRANSFER, "OPT_MDI_TRANSFER", 5, 3, 1},
        {OPT_MDI_FINGER, "OPT_MDI_FINGER", 5, 4, 1},
        {OPT_MDI_NOTIFY, "OPT_MDI_NOTIFY", 5, 5, 1},
        {OPT_MDI_URLS, "OPT_MDI_URLS", 5, 6, 1},
        {OPT_MDI_CHANLIST, "OPT_MDI_CHANLIST", 5, 7, 1},
        {OPT_MDI_LINKS, "OPT_MDI_LINKS", 5, 8, 1},
        {OPT_MDI_FSERVE, "OPT_MDI_FSERVE", 5, 9, 1},
        {OPT_SOUNDS_ENABLED, "OPT_SOUNDS_ENABLED", 5, 14, 1},
        {OPT_MDI_CHAT, "OPT_MDI_CHAT", 5, 16, 1},
        {OPT_FLOOD_PROTECTION, "OPT_FLOOD_PROTECTION", 5, 17, 0},
        {OPT_FLOOD_BYTES, "OPT_FLOOD_BYTES", 5, 18, 300},
        {OPT_HIDE_MINIMISED_DESKTOP_WINDOWS, "OPT_HIDE_MINIMISED_DESKTOP_WINDOWS", 6, 19, 0},
        {OPT_ACTIVITY_COLOUR_HIGHLIGHT, "OPT_ACTIVITY_COLOUR_HIGHLIGHT", 6, 30, 4},
        {OPT_EDITBOX_SPLIT, "OPT_EDITBOX_SPLIT", 7, 17, 70},
        {OPT_RETRY_DELAY, "OPT_RETRY_DELAY", 7, 19, 3},
        {OPT_TIMEOUT_CHECK, "OPT_TIMEOUT_CHECK", 7, 36, 1},
        {OPT_THIRD_NICK_SLOT, "OPT_THIRD_NICK_SLOT", 8, 9, 0},
    };
    // Values count up from 1001, above every default in this table, so each write differs from the
    // default and from the write before it.
    int value = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(option_id_line(c.id), c.line);
        EXPECT_EQ(option_id_position(c.id), c.position);
        EXPECT_EQ(opt_default(c.id), c.def);
        EXPECT_EQ(opt(c.id), c.def);
        // A value stored at the coordinates is what the name reads, and the
        // other way round; the neighbours keep theirs.
        const int before = option_value(c.line, c.position + 1, -1);
        // Written by coordinates and read by name, then written by name and read by coordinates.
        option_set_value(c.line, c.position, ++value);
        EXPECT_EQ(opt(c.id), value);
        opt_set(c.id, ++value);
        EXPECT_EQ(option_value(c.line, c.position, -1), value);
        EXPECT_EQ(option_value(c.line, c.position + 1, -1), before);
    }
}

TEST_F(OptionsTest, ShorterOlderLineKeepsDefaultsForTheRest)
{
    // Only three fields, as a file written before the line grew longer would hold.
    load_lines({{0, "1,0,1"}});
    EXPECT_EQ(opt(OPT_CONNECT_ON_STARTUP), 1);
    EXPECT_EQ(opt(OPT_SHOW_ADDRESSES), 0);
    EXPECT_EQ(opt(OPT_BEEP_CHANNEL_MESSAGES), 1);
    // The saved text is the default line with only its first three fields replaced.
    EXPECT_EQ(options_line_text(0), line_with(0, {{0, "1"}, {1, "0"}, {2, "1"}}));
    for (int line = 1; line < kOptionLines; ++line)
        EXPECT_EQ(options_line_text(line), kDefaultLines[line]) << "n" << line;
}

TEST_F(OptionsTest, LongerLineIgnoresExtraFields)
{
    // The two fields past the 25 of n8 are not read and are dropped from the saved text.
    load_lines({{8, std::string(kDefaultLines[8]) + ",77,88"}});
    EXPECT_EQ(options_line_text(8), kDefaultLines[8]);
}

// ---------------------------------------------------------------------------
// Load rules.

TEST_F(OptionsTest, LoadRulesOfSinglePositions)
{
    // Each case writes one line with some fields changed, then reads one option back after the
    // load rules have run.
    struct Case {
        const char* name;
        int line;
        std::map<int, std::string> fields;
        OptionId id;
        int expected;
    };
    // Worked examples: buffer lines below 500 become 500. The DCC packet size goes through
    // options_default_block_size, so 5000 gives 8192, 100 gives 512 and 40000 gives 4096. With 2
    // filter minutes, a countdown of 0 or 121 becomes 120, which is 60 times the minutes, while 60
    // stays. Minutes of 0 or 361 reset to 3, which takes even a countdown of 500 to 180.
    const Case cases[] = {
        {"buffer lines 100", 3, {{0, "100"}}, OPT_BUFFER_LINES, 500},
        {"buffer lines 499", 3, {{0, "499"}}, OPT_BUFFER_LINES, 500},
        {"buffer lines 600", 3, {{0, "600"}}, OPT_BUFFER_LINES, 600},
        {"button height 30", 5, {{23, "30"}}, OPT_SWITCHBAR_BUTTON_HEIGHT, 29},
        {"button height 33", 5, {{23, "33"}}, OPT_SWITCHBAR_BUTTON_HEIGHT, 33},
        {"button height 37", 5, {{23, "37"}}, OPT_SWITCHBAR_BUTTON_HEIGHT, 37},
        {"max users 999", 4, {{6, "999"}}, OPT_CHANLIST_MAX_USERS, 9999},
        {"max users 998", 4, {{6, "998"}}, OPT_CHANLIST_MAX_USERS, 998},
        {"connect timeout 9", 4, {{16, "9"}}, OPT_CONNECT_TIMEOUT, 60},
        {"connect timeout 10", 4, {{16, "10"}}, OPT_CONNECT_TIMEOUT, 10},
        {"highlight 4", 4, {{21, "4"}}, OPT_HIGHLIGHT_UNSEEN, 1},
        {"highlight 3", 4, {{21, "3"}}, OPT_HIGHLIGHT_UNSEEN, 3},
        {"message colour 17", 4, {{27, "17"}}, OPT_ACTIVITY_COLOUR_MESSAGE, 5},
        {"n4.28 negative", 4, {{28, "-3"}}, OPT_NICKLIST_DEFAULT_SIDE, 0},
        {"event colour -1", 4, {{30, "-1"}}, OPT_ACTIVITY_COLOUR_EVENT, 3},
        {"pdcc negative", 5, {{11, "-5"}}, OPT_PDCC_SIZE, 0},
        {"pdcc positive", 5, {{11, "7"}}, OPT_PDCC_SIZE, 500000},
        {"fast text 5", 5, {{13, "5"}}, OPT_FAST_TEXT, 1},
        {"flood bytes 50", 5, {{18, "50"}}, OPT_FLOOD_BYTES, 100},
        {"flood bytes 1500", 5, {{18, "1500"}}, OPT_FLOOD_BYTES, 999},
        {"flood queue 9", 5, {{19, "9"}}, OPT_FLOOD_QUEUE_LINES, 10},
        {"flood user 2", 5, {{20, "2"}}, OPT_FLOOD_USER_LINES, 3},
        {"send rate -1", 5, {{27, "-1"}}, OPT_DCC_MAX_SEND_RATE, 0},
        {"send rate 0", 5, {{27, "0"}}, OPT_DCC_MAX_SEND_RATE, 0},
        {"send rate 100", 5, {{27, "100"}}, OPT_DCC_MAX_SEND_RATE, 512},
        {"send rate 600", 5, {{27, "600"}}, OPT_DCC_MAX_SEND_RATE, 600},
        {"switchbar rows 10", 5, {{30, "10"}}, OPT_SWITCHBAR_ROWS, 0},
        {"switchbar width 26", 5, {{31, "26"}}, OPT_SWITCHBAR_WIDTH, 115},
        {"switchbar width 500", 5, {{31, "500"}}, OPT_SWITCHBAR_WIDTH, 500},
        {"tray icon index -2", 6, {{13, "-2"}}, OPT_TRAY_ICON_INDEX, 0},
        {"log limit 50", 6, {{22, "50"}}, OPT_LOG_SIZE_LIMIT_KB, 100},
        {"highlight colour 17", 6, {{30, "17"}}, OPT_ACTIVITY_COLOUR_HIGHLIGHT, 4},
        {"n7.17 9", 7, {{17, "9"}}, OPT_EDITBOX_SPLIT, 70},
        {"n7.17 90", 7, {{17, "90"}}, OPT_EDITBOX_SPLIT, 90},
        {"toolbar side 4", 8, {{0, "4"}}, OPT_TOOLBAR_SIDE, 1},
        {"treebar side -1", 8, {{1, "-1"}}, OPT_TREEBAR_SIDE, 2},
        {"treebar width 23", 8, {{3, "23"}}, OPT_TREEBAR_WIDTH, 168},
        {"n8.7 3", 8, {{7, "3"}}, OPT_N8_7, 2},
        {"n8.22 29", 8, {{22, "29"}}, OPT_N8_22, 168},
        {"n8.23 3", 8, {{23, "3"}}, OPT_N8_23, 1},
        {"n8.24 2", 8, {{24, "2"}}, OPT_N8_24, 0},
        {"editbox lines 3", 1, {{7, "3"}}, OPT_EDITBOX_LINES, 0},
        {"paste lines -3", 1, {{35, "-3"}}, OPT_PASTE_CONFIRM_LINES, 0},
        {"packet size 5000", 0, {{20, "5000"}}, OPT_DCC_PACKET_SIZE, 8192},
        {"packet size 100", 0, {{20, "100"}}, OPT_DCC_PACKET_SIZE, 512},
        {"packet size 40000", 0, {{20, "40000"}}, OPT_DCC_PACKET_SIZE, 4096},
        {"filter minutes 0", 3, {{31, "0"}}, OPT_DCC_FILTER_REENABLE_MINUTES, 3},
        {"filter minutes 361", 3, {{31, "361"}}, OPT_DCC_FILTER_REENABLE_MINUTES, 3},
        {"filter countdown 0", 3, {{31, "2"}, {32, "0"}}, OPT_DCC_FILTER_COUNTDOWN, 120},
        {"filter countdown 121", 3, {{31, "2"}, {32, "121"}}, OPT_DCC_FILTER_COUNTDOWN, 120},
        {"filter countdown 60", 3, {{31, "2"}, {32, "60"}}, OPT_DCC_FILTER_COUNTDOWN, 60},
        {"filter countdown bad minutes", 3, {{31, "0"}, {32, "500"}}, OPT_DCC_FILTER_COUNTDOWN, 180},
        {"plain value kept", 2, {{20, "7"}}, OPT_DCC_MAX_SENDS, 7},
    };
    // Reset for each case, because load_lines writes only the one line and the rest must come from
    // the defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_reset();
        load_lines({{c.line, line_with(c.line, c.fields)}});
        EXPECT_EQ(opt(c.id), c.expected);
    }
}

TEST_F(OptionsTest, OnlineTimeWithMinutesOrSecondsAbove59IsReset)
{
    struct Case {
        const char* h;
        const char* m;
        const char* s;
        int expected[3];
    };
    // Minutes or seconds of 60 or more set all three fields to 0. Hours have no upper check here,
    // so 120 stays.
    const Case cases[] = {
        {"3", "75", "10", {0, 0, 0}},
        {"3", "10", "60", {0, 0, 0}},
        {"3", "60", "0", {0, 0, 0}},
        {"3", "59", "59", {3, 59, 59}},
        {"120", "0", "0", {120, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + ":" + c.m + ":" + c.s);
        options_reset();
        load_lines({{1, line_with(1, {{4, c.h}, {5, c.m}, {6, c.s}})}});
        EXPECT_EQ(opt(OPT_ONLINE_TOTAL_HOURS), c.expected[0]);
        EXPECT_EQ(opt(OPT_ONLINE_TOTAL_MINUTES), c.expected[1]);
        EXPECT_EQ(opt(OPT_ONLINE_TOTAL_SECONDS), c.expected[2]);
        // The time module's counter follows the load.
        EXPECT_EQ(online_time_total.hours, c.expected[0]);
        EXPECT_EQ(online_time_total.minutes, c.expected[1]);
        EXPECT_EQ(online_time_total.seconds, c.expected[2]);
    }
}

TEST_F(OptionsTest, DccPortRange)
{
    struct Case {
        const char* first;
        const char* last;
        int expected_first;
        int expected_last;
    };
    // The first port is n4.12 and the last is n4.25. Values are read as 16-bit numbers: 70000
    // minus 65536 gives 4464, and -1 gives 65535. When a last port is below the first, both go
    // back to the defaults of their positions, 1024 and 5000.
    const Case cases[] = {
        {"2000", "1000", 1024, 5000},  // last below first: both reset
        {"0", "4000", 1, 4000},        // 0 becomes 1
        {"2000", "2000", 2000, 2000},
        {"70000", "65535", 4464, 65535},  // 16-bit values
        {"3000", "-1", 3000, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "-" + c.last);
        options_reset();
        load_lines({{4, line_with(4, {{12, c.first}, {25, c.last}})}});
        EXPECT_EQ(opt(OPT_DCC_FIRST_PORT), c.expected_first);
        EXPECT_EQ(opt(OPT_DCC_LAST_PORT), c.expected_last);
    }
}

TEST_F(OptionsTest, LocalAddressLookupFollowsLocalHostLookup)
{
    // With n1.11 on, n3.11 is turned on even though the file holds 0 there. With both at 0, it
    // stays 0.
    load_lines({{1, line_with(1, {{11, "1"}})}, {3, line_with(3, {{11, "0"}})}});
    EXPECT_EQ(opt(OPT_LOOKUP_LOCAL_ADDRESS), 1);
    options_reset();
    load_lines({{1, line_with(1, {{11, "0"}})}, {3, line_with(3, {{11, "0"}})}});
    EXPECT_EQ(opt(OPT_LOOKUP_LOCAL_ADDRESS), 0);
}

TEST_F(OptionsTest, DualMonitorSettingFollowsTheMonitorCount)
{
    // Without an application there are no screens: the stored 2 stays.
    load_lines({});
    // n1.16 defaults to 2.
    EXPECT_EQ(opt(OPT_DUAL_MONITORS), 2);

    // Each case in a fresh child process with a real application of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int screens;
        std::string lines;
        int expected;
    };
    // n1 with position 16 stored as 0, in the form of a settings line that load_with_screens puts
    // under the section header.
    const std::string zero = "n1=" + line_with(1, {{16, "0"}}) + "\n";
    // One screen keeps the stored 2. Two or more screens turn it into 1. A stored 0 stays 0 even
    // with two screens.
    const Case cases[] = {
        {1, "", 2},
        {2, "", 1},
        {3, "", 1},
        {2, zero, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screens) + " screens " + c.lines);
        EXPECT_EXIT(load_with_screens(c.screens, root_, c.lines), ::testing::ExitedWithCode(c.expected), "");
    }
}

TEST_F(OptionsTest, ReservedPositionsAreDroppedAndWrittenAsZero)
{
    struct Case {
        int line;
        int pos;
    };
    // Each listed position holds 0 in the default lines. Reading 0 and getting the default line
    // text back therefore shows that the 7 was dropped and the write of 9 was ignored.
    const Case cases[] = {{1, 27}, {2, 14}, {2, 16}, {2, 24}, {3, 8}, {3, 21}, {4, 24}, {6, 0}, {6, 10}, {6, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n" + std::to_string(c.line) + "." + std::to_string(c.pos));
        options_reset();
        load_lines({{c.line, line_with(c.line, {{c.pos, "7"}})}});
        EXPECT_EQ(option_value(c.line, c.pos, -1), 0);
        option_set_value(c.line, c.pos, 9);
        EXPECT_EQ(option_value(c.line, c.pos, -1), 0);
        EXPECT_EQ(options_line_text(c.line), kDefaultLines[c.line]);
    }
}

// The windows' automatic arrangement sits at the ends of "n1" and "n2",
// apart from the three grouping options that files already hold at 23 of
// "n1" and 8 and 22 of "n2": each keeps its own value and is written back
// where it was read.
TEST_F(OptionsTest, AutoArrangeTakesTheLineEndsAndLeavesTheGroupingOptionsAlone)
{
    // Lines as older files hold them: 36 fields each, without the arrangement ends, and with the
    // grouping positions n1.23, n2.8 and n2.22 all set to 1.
    const std::string old_n1 = "5,100,1,1,0,0,0,2,0,1,0,1,1,1,1,1,2,1,0,0,1,1,1,1,5,0,1,0,0,0,1,0,0,0,1,10";
    const std::string old_n2 = "0,1,0,1,1,1,1,1,1,60,120,0,0,1,0,0,0,1,0,120,20,10,1,1,0,1,1,1,0,1,1,1,0,0,1,0";
    struct Case {
        const char* name;
        std::string n1;
        std::string n2;
        int on, mode, icons;     // read back
        int group, order, front; // 23 of "n1", 8 and 22 of "n2"
    } cases[] = {
        {"older file: off, grouping kept", old_n1, old_n2, 0, 0, 0, 1, 1, 1},
        {"tile", old_n1 + ",1", old_n2 + ",0,0", 1, 0, 0, 1, 1, 1},
        {"tile the other way", old_n1 + ",1", old_n2 + ",1,0", 1, 1, 0, 1, 1, 1},
        {"cascade and icons", old_n1 + ",1", old_n2 + ",2,1", 1, 2, 1, 1, 1, 1},
        {"icons only", old_n1 + ",0", old_n2 + ",0,1", 0, 0, 1, 1, 1, 1},
        {"grouping off, cascade on", line_with(1, {{36, "1"}}), line_with(2, {{36, "2"}}), 1, 2, 0, 0, 0, 0},
        {"unknown mode, other on values", old_n1 + ",7", old_n2 + ",3,-4", 1, 0, 1, 1, 1, 1},
        {"negative mode", old_n1 + ",1", old_n2 + ",-1,0", 1, 0, 0, 1, 1, 1},
    };
    // The appended fields fill n1.36 (on) and n2.36 and n2.37 (mode and icons). Any non-zero on or
    // icons value reads as 1, and a mode outside 0 to 2 reads as 0, as the values 7, -4, 3 and -1
    // show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options_reset();
        load_lines({{1, c.n1}, {2, c.n2}});
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE), c.on);
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE_MODE), c.mode);
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE_ICONS), c.icons);
        EXPECT_EQ(opt(OPT_ARRANGE_GROUP_BY_CONNECTION), c.group);
        EXPECT_EQ(opt(OPT_ARRANGE_ORDER_BY_CREATION), c.order);
        EXPECT_EQ(opt(OPT_N2_22), c.front);

        // Saved and read into a fresh state, everything comes back, and the
        // grouping options stay at their old positions.
        ini_save_options();
        const std::vector<std::string> n1 = split(options_line_text(1));
        const std::vector<std::string> n2 = split(options_line_text(2));
        // When the arrangement ends are written, n1 grows to 37 fields and n2 to 38.
        ASSERT_EQ(n1.size(), 37u);
        ASSERT_EQ(n2.size(), 38u);
        EXPECT_EQ(n1[23], std::to_string(c.group));
        EXPECT_EQ(n2[8], std::to_string(c.order));
        EXPECT_EQ(n2[22], std::to_string(c.front));
        EXPECT_EQ(n1[36], std::to_string(c.on));
        EXPECT_EQ(n2[36], std::to_string(c.mode));
        EXPECT_EQ(n2[37], std::to_string(c.icons));
        // A reset followed by a load reads everything back from the saved file alone.
        options_reset();
        options_load();
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE), c.on);
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE_MODE), c.mode);
        EXPECT_EQ(opt(OPT_AUTO_ARRANGE_ICONS), c.icons);
        EXPECT_EQ(opt(OPT_ARRANGE_GROUP_BY_CONNECTION), c.group);
        EXPECT_EQ(opt(OPT_ARRANGE_ORDER_BY_CREATION), c.order);
        EXPECT_EQ(opt(OPT_N2_22), c.front);
    }
}

TEST_F(OptionsTest, OlderDefaultPortIsReportedAndWrittenAsZero)
{
    // n5.10 is reported in options_old_default_port, reads as 0 as an option, and is written as 0.
    load_lines({{5, line_with(5, {{10, "7000"}})}});
    EXPECT_EQ(options_old_default_port, 7000);
    EXPECT_EQ(opt(OPT_OLD_DEFAULT_PORT), 0);
    EXPECT_EQ(options_line_text(5), kDefaultLines[5]);

    // A negative port and a file without n5 both report 0.
    load_lines({{5, line_with(5, {{10, "-3"}})}});
    EXPECT_EQ(options_old_default_port, 0);
    load_lines({});
    EXPECT_EQ(options_old_default_port, 0);
}

// ---------------------------------------------------------------------------
// Save and the globals of other parts.

TEST_F(OptionsTest, ChangedValuesSurviveASaveAndALoad)
{
    // Changes spread over the lines, with values the load rules keep: the port pair in order, a
    // buffer above 500 and flood bytes between 100 and 999.
    const std::pair<OptionId, int> changes[] = {
        {OPT_CONNECT_ON_STARTUP, 1}, {OPT_BEEP_COUNT, 3},       {OPT_LOG_RELOAD, 3},
        {OPT_BUFFER_LINES, 20000},   {OPT_DCC_FIRST_PORT, 2000}, {OPT_DCC_LAST_PORT, 3000},
        {OPT_FLOOD_BYTES, 500},      {OPT_TRANSPARENCY, 35},    {OPT_TIMEOUT_CHECK, 0},
        {OPT_N8_24, 1},              {OPT_ALIAS_FILE_INDEX, 4},  {OPT_STRIP_INCOMING, 9},
    };
    for (const auto& [id, value] : changes)
        opt_set(id, value);
    ini_save_options();
    options_reset();
    // The reset alone brings back the default, so the values checked after the load can only have
    // come from the file.
    EXPECT_EQ(opt(OPT_BEEP_COUNT), 5);
    options_load();
    for (const auto& [id, value] : changes)
        EXPECT_EQ(opt(id), value) << "line " << option_id_line(id) << " position " << option_id_position(id);
    // Untouched positions keep their defaults.
    EXPECT_EQ(opt(OPT_BEEP_DELAY), 100);
    EXPECT_EQ(opt(OPT_MENUBAR_SHOWN), 1);
}

TEST_F(OptionsTest, SavingTheSameValuesLeavesTheFileAlone)
{
    options_load();
    // The first save writes the file. The second save has nothing new to write.
    ini_save_options();
    const std::string before = slurp(main_ini_path);
    const auto stamp = fs::last_write_time(main_ini_path);
    ini_save_options();
    EXPECT_EQ(slurp(main_ini_path), before);
    // An unchanged modification time shows that the second save did not rewrite the file at all.
    EXPECT_EQ(fs::last_write_time(main_ini_path), stamp);
}

TEST_F(OptionsTest, OtherSectionsOfTheFileAreKept)
{
    // n9 is not an option line, and quit sits in another section; the save must keep both.
    spit(main_ini_path, "[text]\nquit=bye\n\n[options]\nn0=1\nn9=keep\n");
    options_load();
    ini_save_options();
    std::string quit, n9;
    ini_read("text", "quit", "", quit, 1074, main_ini_path);
    ini_read("options", "n9", "", n9, 1074, main_ini_path);
    EXPECT_EQ(quit, "bye");
    EXPECT_EQ(n9, "keep");
}

TEST_F(OptionsTest, StripAndOnlineTimerSettingsFollowTheirGlobals)
{
    // n0.28 and n0.29 feed the strip over-only flag and count, n5.24 feeds the strip flags, and
    // n1.2 feeds the online timer.
    load_lines({{0, line_with(0, {{28, "1"}, {29, "12"}})}, {5, line_with(5, {{24, "9"}})},
                {1, line_with(1, {{2, "0"}})}});
    EXPECT_EQ(strip_setting_flags, 9);
    EXPECT_EQ(strip_setting_over_only, 1);
    EXPECT_EQ(strip_setting_over_count, 12);
    EXPECT_EQ(opt_online_timer, 0);

    // Changes made through the globals (the /strip command, the online timer)
    // are what the save writes.
    strip_setting_flags = 3;
    opt_online_timer = 1;
    // online_time_total is also written back to its three positions on n1.
    online_time_total = {5, 6, 7};
    ini_save_options();
    options_reset();
    options_load();
    EXPECT_EQ(opt(OPT_STRIP_INCOMING), 3);
    EXPECT_EQ(opt(OPT_ONLINE_TIMER), 1);
    EXPECT_EQ(opt(OPT_ONLINE_TOTAL_HOURS), 5);
    EXPECT_EQ(opt(OPT_ONLINE_TOTAL_MINUTES), 6);
    EXPECT_EQ(opt(OPT_ONLINE_TOTAL_SECONDS), 7);

    // And a change through opt_set reaches the globals at once.
    opt_set(OPT_STRIP_OVER_COUNT, 77);
    EXPECT_EQ(strip_setting_over_count, 77);
}

}  // namespace
