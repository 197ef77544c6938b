/*
 * Exercises the time and date helpers through their public functions: duration texts in words and
 * clock form, the user format letters mixed with C library directives, ctime and stamp texts,
 * elapsed seconds, zone offset reading, date parsing and the online-time counters. TimeTest pins
 * the process zone through TZ and swaps time_clock for a fixed clock, so each expected text
 * follows from the inputs alone; it saves TZ and both stamp settings in SetUp and puts them back
 * in TearDown. OnlineTimeTest saves the online-time totals and timer option, registers two
 * counting listeners on online_time_moved and drops them again afterwards. Cases are tables
 * checked row by row under SCOPED_TRACE.
 */
#include "core/time_date.h"
#include "support/hook_guard.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Seconds since 1970 of a UTC date and time.
std::time_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // Value-initialisation zeroes every field not set here; timegm reads the fields as UTC
    // whatever TZ says, so expected values stay fixed while tests switch zones. Example: utc(1970,
    // 1, 2) is 86400.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return timegm(&tm);
}

// POSIX zone rules, so the tests need no zone database.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// Istanbul uses the quoted-name form with no daylight rule, so its offset is the same all year;
// India has a half-hour offset and no daylight rule either.
constexpr const char* kIstanbul = "<+03>-3";
constexpr const char* kIndia = "IST-5:30";

// Fixes the time zone and the clock; restores them and the settings after.
class TimeTest : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    // Static because fixed_clock is handed to time_clock as a plain function and has no object to
    // read from; fixed_clock returns whatever fixed_now holds at the moment of the call, so a test
    // may move the clock by assigning it.
    static std::time_t fixed_now;
    static std::time_t fixed_clock() { return fixed_now; }

    void SetUp() override
    {
        // The text getenv returns may not outlive a later setenv, so it is copied into saved_tz_;
        // had_tz_ separates an unset TZ from a set one so TearDown can unset it again rather than
        // leave an empty value behind.
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (had_tz_) saved_tz_ = tz;
        saved_stamp_ = time_stamp_format;
        saved_log_stamp_ = time_log_stamp_format;
        time_clock = fixed_clock;
        // 2009-01-01 10:20:30 UTC is the "now" that the stamp, elapsed-time and date-only parse
        // cases expect.
        fixed_now = utc(2009, 1, 1, 10, 20, 30);
        use_zone("UTC0");
    }
    void TearDown() override
    {
        time_stamp_format = saved_stamp_;
        time_log_stamp_format = saved_log_stamp_;
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        // Without tzset the C library could keep converting with the last test's zone even though
        // TZ is back as it was.
        tzset();
    }
    static void use_zone(const char* tz)
    {
        // Setting TZ alone does not change the rules localtime already loaded; tzset makes the
        // next conversion read the new value.
        setenv("TZ", tz, 1);
        tzset();
    }
    // time_format_user rewrites its string in place and returns a status, so the format is copied
    // and the rewritten copy returned; gmt 1 writes the time in UTC rather than local time.
    static std::string format(std::time_t t, const std::string& fmt, int gmt = 0)
    {
        std::string s = fmt;
        time_format_user(t, s, gmt);
        return s;
    }

private:
    bool had_tz_ = false;
    std::string saved_tz_;
    std::string saved_stamp_, saved_log_stamp_;
};

std::time_t TimeTest::fixed_now = 0;

// ---------------------------------------------------------------------------
// Durations.

TEST(Duration, SecondsToWordsAndClock)
{
    struct Case {
        const char* input;
        int kind;
        const char* expected;
    };
    // Kind 0 gives words, kind 3 a clock text whose hours are never folded into days: 694861 is
    // 604800 + 86400 + 3600 + 60 + 1, so 168 + 24 + 1 = 193 hours. Likewise 1389722 = 2 weeks, 2
    // days, 2 hours, 2 minutes and 2 seconds, and 1209599 is 336 hours less a second, 335:59:59.
    // Fractions move upward before splitting: 59.2 becomes 60 and -0.5 becomes 0.
    const Case cases[] = {
        {"0", 0, "0secs"},
        {"1", 0, "1sec"},
        {"2", 0, "2secs"},
        {"61", 0, "1min 1sec"},
        {"120", 0, "2mins"},
        {"3600", 0, "1hr"},
        {"7322", 0, "2hrs 2mins 2secs"},
        {"86400", 0, "1day"},
        {"90061", 0, "1day 1hr 1min 1sec"},
        {"694861", 0, "1wk 1day 1hr 1min 1sec"},
        {"1389722", 0, "2wks 2days 2hrs 2mins 2secs"},
        {"1209600", 0, "2wks"},
        {"59.2", 0, "1min"},            // rounded up
        {"0.5", 0, "1sec"},
        {"3661", 3, "01:01:01"},
        {"0", 3, "00:00:00"},
        {"694861", 3, "193:01:01"},     // weeks and days counted as hours
        {"59", 3, "00:00:59"},
        // A time past (a countdown gone by) keeps its sign in front.
        {"-5", 0, "-5secs"},
        {"-1", 0, "-1sec"},
        {"-3661", 0, "-1hr 1min 1sec"},
        {"-0.5", 0, "0secs"},           // rounded up to zero
        {"-5", 3, "-00:00:05"},
        {"-3661", 3, "-01:01:01"},
        // A second short of a whole hour, day or week is that many parts
        // less, never the whole unit with a negative rest.
        {"3599", 0, "59mins 59secs"},
        {"3564", 0, "59mins 24secs"},
        {"86399", 0, "23hrs 59mins 59secs"},
        {"604799", 0, "6days 23hrs 59mins 59secs"},
        {"14399", 0, "3hrs 59mins 59secs"},
        {"359999", 3, "99:59:59"},
        {"3599", 3, "00:59:59"},
        {"-86399", 0, "-23hrs 59mins 59secs"},
        {"1209599", 3, "335:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " kind " + std::to_string(c.kind));
        // out starts as "stale" so a call that leaves its output untouched fails the check instead
        // of passing by chance.
        std::string out = "stale";
        time_duration_text(c.input, out, c.kind);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Duration, WordsAndClockTextsBackToSeconds)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Given unit words or colon fields, the same function writes back seconds. "1wk 2days" is
    // 604800 + 172800 = 777600. Colon fields are counted from the right: "1:30" is 1 minute 30
    // seconds, and "1:2:3:4:5" is 604800 + 172800 + 10800 + 240 + 5 = 788645. The seven-field row
    // gives 0 because its only nonzero field is the seventh.
    const Case cases[] = {
        {"1wk 2days", "777600"},
        {"1wk 1day 1hr 1min 1sec", "694861"},
        {"3hrs 5mins", "11100"},
        {"1 wk", "604800"},             // the unit may follow after blanks
        {"1.5h", "5400"},
        {"2x 4s", "4"},                 // an unknown unit counts 0
        {"wk 4s", "4"},                 // words without a number are skipped
        {"abc", "0"},
        {"", "0"},
        {"01:00:00", "3600"},
        {"1:30", "90"},
        {":30", "30"},
        {"1:2:3:4:5", "788645"},        // weeks, days, hours, minutes, seconds
        {"9:1:2:3:4:5", "788645"},      // a sixth field counts 0
        {"1:00:00:00:00:00:00", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Unlike the previous loop, out starts empty here; every expected value is a nonempty
        // number text, so an untouched output still fails.
        std::string out;
        time_duration_text(c.input, out, 0);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Duration, ShortForms)
{
    struct Case {
        const char* text;
        double seconds;
        int kind;
        const char* expected;
    };
    // A seconds value above 0 is used; otherwise the text's number is read, so 0 or -3 with "125"
    // or " 61" formats the text. Kind 3 puts a space before the unit, kind 1 gives
    // hours:minutes:seconds with hours past 24 (90000 is 25:00:00), kind 2 drops the seconds, and
    // kind 7 gives the full clock text too. 59.5 moves up to 60, "1min".
    const Case cases[] = {
        {"", 3600, 0, "1hr"},
        {"", 3600, 3, "1 hr"},
        {"", 0, 0, "0secs"},
        {"", 0, 3, "0 secs"},
        {"", 3661, 0, "1hr 1min 1sec"},
        {"", 7322, 0, "2hrs 2mins 2secs"},
        {"", 120, 3, "2 mins"},
        {"", 59.5, 0, "1min"},
        {"", 3661, 1, "01:01:01"},
        {"", 3661, 2, "01:01"},
        {"", 90000, 1, "25:00:00"},
        {"", 5, 7, "00:00:05"},
        {"125", 0, 0, "2mins 5secs"},   // seconds not above 0: the text's number
        {" 61", -3, 0, "1min 1sec"},
        {"abc", 0, 0, "0secs"},
        {"999", 10, 0, "10secs"},       // seconds above 0 win
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + std::to_string(c.seconds) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(time_duration_short(c.text, c.seconds, c.kind), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Format letters.

TEST_F(TimeTest, FormatLetters)
{
    // SetUp set the zone to UTC0, so the local fields written equal the fields passed to utc here.
    const std::time_t morning = utc(2009, 2, 22, 9, 5, 7);
    const std::time_t afternoon = utc(2009, 2, 22, 13, 0, 0);
    const std::time_t midnight = utc(2009, 2, 22, 0, 30, 0);
    const std::time_t noon = utc(2009, 2, 22, 12, 0, 0);
    const std::time_t noon_last = utc(2009, 2, 22, 12, 59, 59);
    const std::time_t before_noon = utc(2009, 2, 22, 11, 59, 59);
    struct Case {
        std::time_t t;
        const char* fmt;
        const char* expected;
    };
    // H, n and s are the 24-hour hour, minutes and seconds, doubled for two digits; h is the
    // 12-hour hour, so 13:00 is 1 and 00:30 is 12, and t/tt/T/TT give a, am, A, AM. d and m run
    // from number to full name over one to four letters. A run longer than a letter knows is split
    // into groups: HHH is HH then H, "099", and ddddd is dddd then d. A single y and the third y
    // of yyy are copied as written.
    const Case cases[] = {
        {morning, "HH:nn", "09:05"},
        {morning, "H:n", "9:5"},
        {morning, "s ss", "7 07"},
        {morning, "hh:nn tt", "09:05 am"},
        {morning, "h T TT t", "9 A AM a"},
        {afternoon, "h tt HH", "1 pm 13"},
        {afternoon, "hh TT", "01 PM"},
        {midnight, "h hh H", "12 12 0"},
        {midnight, "t tt", "a am"},
        {before_noon, "h:nn tt t", "11:59 am a"},
        {noon, "h:nn tt t", "12:00 pm p"},         // the hour from 12:00 to 12:59 is pm
        {noon_last, "hh:nn TT T", "12:59 PM P"},
        {morning, "d dd ddd dddd", "22 22 Sun Sunday"},
        {morning, "m mm mmm mmmm", "2 02 Feb February"},
        {morning, "yy yyyy", "09 2009"},
        {morning, "y yyy", "y 09y"},
        {morning, "HHH", "099"},        // a longer run starts a new group
        {morning, "ddddd", "Sunday22"},
        {morning, "dd/mm/yyyy HH:nn:ss", "22/02/2009 09:05:07"},
        {morning, "[HH:nn] <x>", "[09:05] <x>"},
        {morning, "doo mmmm", "22nd February"},
        // The C library's own directives are filled in as its C locale
        // writes them; the user format's letters stay the user format's.
        {morning, "%Y!", "2009!"},
        {morning, "%a %b %A %B", "Sun Feb Sunday February"},
        {morning, "%x %X", "02/22/09 09:05:07"},
        {morning, "%c", "Sun Feb 22 09:05:07 2009"},
        {morning, "%p %I:%M:%S %j %e|%-j", "AM 09:05:07 053 22|53"},
        {afternoon, "%r %P", "01:00:00 PM pm"},
        {morning, "%H %d %-m %n %Eyy", "%9 %22 %-2 %5 %E09"},
        {morning, "100%% %Q %5 %", "100% %Q %5 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        std::string s = c.fmt;
        // The return 1 marks a written text. 2009-02-22 is day 31 + 22 = 53 of the year, hence %j
        // 053 and %-j 53. %H, %d, %-m, %n and %E are copied as a '%' followed by the user letters'
        // output, so %H gives "%9"; "%%" becomes one '%', and %Q, "%5" and a trailing '%' are
        // copied.
        EXPECT_EQ(time_format_user(c.t, s, 0), 1);
        EXPECT_EQ(s, c.expected);
    }
}

TEST_F(TimeTest, OrdinalSuffixes)
{
    struct Case {
        int day;
        const char* expected;
    };
    // 11, 12 and 13 take "th" even though they end in 1, 2 and 3, whereas 21, 22, 23 and 31 take
    // st, nd, rd and st.
    const Case cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {10, "10th"}, {11, "11th"},
                          {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(format(utc(2009, 1, c.day, 12), "doo"), c.expected);
    }
    // On the 1st, "111oo" gives "th", so this suffix follows the digits written just before it,
    // not the day; an "oo" with no digits in front is copied unchanged.
    EXPECT_EQ(format(utc(2009, 1, 1), "111oo oo"), "111th oo");
}

TEST_F(TimeTest, ZoneOffsetInForceAtTheFormattedTime)
{
    const std::time_t winter = utc(2009, 1, 15, 12);
    const std::time_t summer = utc(2009, 7, 15, 12);
    struct Case {
        const char* zone;
        std::time_t t;
        const char* z;
        const char* zz;
    };
    // fixed_now stays on 1 January, in winter, so the summer rows' -4 and +2 show the offset is
    // taken at the formatted time, not at the clock's time. India's +05:30 shows as "+5" with one
    // letter and "+0530" with two.
    const Case cases[] = {
        {kNewYork, winter, "-5", "-0500"},
        {kNewYork, summer, "-4", "-0400"},
        {kBerlin, winter, "+1", "+0100"},
        {kBerlin, summer, "+2", "+0200"},
        {kIstanbul, winter, "+3", "+0300"},
        {kIstanbul, summer, "+3", "+0300"},
        {kIndia, winter, "+5", "+0530"},
        {"UTC0", summer, "+0", "+0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.t == winter ? " winter" : " summer"));
        use_zone(c.zone);
        // Called after each zone change so the helper's stored zone values match the zone now in
        // force before the letters are written.
        time_set_timezone();
        EXPECT_EQ(format(c.t, "z"), c.z);
        EXPECT_EQ(format(c.t, "Z"), c.z);
        EXPECT_EQ(format(c.t, "zz"), c.zz);
        EXPECT_EQ(format(c.t, "ZZ"), c.zz);
        // Three or more zone letters in a row, in any case, give the four-digit offset followed by
        // " GMT".
        EXPECT_EQ(format(c.t, "zzz"), std::string(c.zz) + " GMT");
        EXPECT_EQ(format(c.t, "zZz"), std::string(c.zz) + " GMT");
    }
}

TEST_F(TimeTest, GmtAndLocalConversion)
{
    use_zone(kBerlin);
    const std::time_t t = utc(2009, 7, 15, 12, 30);
    // 12:30 UTC in July is 14:30 in Berlin (+2) and 08:30 in New York (-4); 02:00 UTC on the 15th
    // is 22:00 on the 14th in New York, so the day goes back too.
    EXPECT_EQ(format(t, "HH:nn"), "14:30");
    EXPECT_EQ(format(t, "HH:nn", 1), "12:30");
    use_zone(kNewYork);
    EXPECT_EQ(format(t, "dd HH"), "15 08");
    EXPECT_EQ(format(utc(2009, 7, 15, 2), "dd HH"), "14 22");
    // A time written in GMT is marked as GMT: the zone letters give no
    // offset, whatever zone the system is in, so the text names the same
    // moment as the number.
    for (const char* zone : {kBerlin, kNewYork, kIstanbul, kIndia}) {
        SCOPED_TRACE(zone);
        use_zone(zone);
        time_set_timezone();
        EXPECT_EQ(format(t, "HH:nn zz", 1), "12:30 +0000");
        EXPECT_EQ(format(t, "z zzz", 1), "+0 +0000 GMT");
        // In July none of the four zones is at offset zero, so a local text must never carry
        // "+0000"; that separates the GMT rows from local ones.
        EXPECT_NE(format(t, "zz"), "+0000");
    }
}

TEST_F(TimeTest, FormatLimitsAndFailures)
{
    // A 3000-character format comes back cut to exactly 1024 characters, still with status 1.
    std::string s(3000, 'x');
    EXPECT_EQ(time_format_user(0, s, 0), 1);
    EXPECT_EQ(s.size(), 1024u);

    // Month names near the limit cannot push the result past it.
    s.assign(1022, 'x');
    s += "mmmm";
    time_format_user(0, s, 0);
    EXPECT_LE(s.size(), 1024u);

    s = "";
    // An empty format gives status 0.
    EXPECT_EQ(time_format_user(0, s, 0), 0);

    // A time the conversion cannot handle empties the text.
    s = "HH:nn";
    // LLONG_MAX seconds is a year far beyond what the date conversion can represent, so both the
    // local and the GMT paths give status 0 and an empty text.
    EXPECT_EQ(time_format_user(static_cast<std::time_t>(LLONG_MAX), s, 0), 0);
    EXPECT_EQ(s, "");
    s = "HH:nn";
    EXPECT_EQ(time_format_user(static_cast<std::time_t>(LLONG_MAX), s, 1), 0);
    EXPECT_EQ(s, "");
}

// ---------------------------------------------------------------------------
// Fixed texts and stamps.

TEST_F(TimeTest, CtimeTexts)
{
    // The day is zero-padded, "Jan 01", where the C library's ctime pads with a space.
    // time_ctime_from_text reads seconds from text, drops the year when its flag is false and
    // reads a non-number as 0, the epoch; a time too large to convert gives an empty text.
    EXPECT_EQ(time_ctime_text(0), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(time_ctime_text(utc(2009, 2, 22, 9, 5, 7)), "Sun Feb 22 09:05:07 2009");
    EXPECT_EQ(time_ctime_from_text("86400", true), "Fri Jan 02 00:00:00 1970");
    EXPECT_EQ(time_ctime_from_text("86400", false), "Fri Jan 02 00:00:00");
    EXPECT_EQ(time_ctime_from_text("junk", true), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(time_ctime_text(static_cast<std::time_t>(LLONG_MAX)), "");
    use_zone(kIstanbul);
    // In Istanbul (+3) the epoch is written as 03:00, so these texts are local time.
    EXPECT_EQ(time_ctime_text(0), "Thu Jan 01 03:00:00 1970");
}

TEST_F(TimeTest, StampTexts)
{
    struct Case {
        const char* stamp;
        const char* log_stamp;
        int kind;
        const char* expected;
    };
    // Even kinds return a format setting itself and odd kinds that setting filled in at the fixed
    // clock, 10:20:30 on 01/01; kinds 0 and 1 use the timestamp format, 2 and 3 the log stamp
    // format. An empty timestamp format stands for "[HH:nn]" and an empty log stamp format follows
    // the timestamp format. Kinds 4 and -1 give an empty text.
    const Case cases[] = {
        {"", "", 0, "[HH:nn]"},
        {"", "", 1, "[10:20]"},
        {"", "", 2, "[HH:nn]"},
        {"", "", 3, "[10:20]"},
        {"HH:nn:ss", "", 1, "10:20:30"},
        {"HH:nn:ss", "", 3, "10:20:30"},   // the log stamp follows the timestamp
        {"HH:nn:ss", "dd/mm", 3, "01/01"},
        {"HH:nn:ss", "dd/mm", 2, "dd/mm"},
        {"[HH:nn]", "", 4, ""},
        {"[HH:nn]", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stamp) + "|" + c.log_stamp + " kind " + std::to_string(c.kind));
        time_stamp_format = c.stamp;
        time_log_stamp_format = c.log_stamp;
        std::string out = "stale";
        time_stamp_text(out, c.kind);
        EXPECT_EQ(out, c.expected);
    }
    // An empty setting is filled in for later readers.
    time_stamp_format.clear();
    time_log_stamp_format.clear();
    // The call itself is not checked here, only that it wrote the default into both settings.
    std::string out;
    time_stamp_text(out, 0);
    EXPECT_EQ(time_stamp_format, "[HH:nn]");
    EXPECT_EQ(time_log_stamp_format, "[HH:nn]");
}

TEST_F(TimeTest, ElapsedSince)
{
    // Times 100 seconds before and after the fixed clock.
    const std::string before = std::to_string(fixed_now - 100);
    const std::string after = std::to_string(fixed_now + 100);
    // Flag 0 gives seconds from the given time to now and never goes below 0, so a future time
    // gives 0. Flag 1 gives the time itself, with "0" read as now. Empty text and a null pointer
    // give 0.
    EXPECT_EQ(time_elapsed_since(before.c_str(), 0), 100);
    EXPECT_EQ(time_elapsed_since(before.c_str(), 1), fixed_now - 100);
    EXPECT_EQ(time_elapsed_since(after.c_str(), 0), 0);
    EXPECT_EQ(time_elapsed_since("0", 1), fixed_now);
    EXPECT_EQ(time_elapsed_since("0", 0), 0);
    EXPECT_EQ(time_elapsed_since("", 1), 0);
    EXPECT_EQ(time_elapsed_since(nullptr, 1), 0);
    use_zone(kNewYork); // the round trip through local time keeps the value
    EXPECT_EQ(time_elapsed_since(before.c_str(), 1), fixed_now - 100);
}

TEST_F(TimeTest, SetTimezoneReadsOffsetAndDaylight)
{
    struct Case {
        const char* zone;
        std::time_t now;
        long offset;
        int daylight;
    };
    // The offset is seconds west of UTC for standard time, so New York reads 18000 in winter and
    // summer alike, and Berlin -3600 and Istanbul -10800 are negative for zones east of UTC;
    // daylight is 1 only when summer time is in force at the clock's time, which each row moves.
    const Case cases[] = {
        {kNewYork, utc(2009, 1, 15), 18000, 0},
        {kNewYork, utc(2009, 7, 15), 18000, 1},
        {kBerlin, utc(2009, 7, 15), -3600, 1},
        {kIstanbul, utc(2009, 7, 15), -10800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        use_zone(c.zone);
        fixed_now = c.now;
        time_set_timezone();
        EXPECT_EQ(time_tz_offset, c.offset);
        EXPECT_EQ(time_tz_daylight, c.daylight);
    }
}

// ---------------------------------------------------------------------------
// Reading dates.

TEST_F(TimeTest, ParseDates)
{
    // The expected seconds are built with utc, so every row is checked in UTC0, the zone SetUp
    // sets.
    const std::string eve = std::to_string(utc(2008, 12, 31, 23, 59));
    struct Case {
        const char* text;
        std::string expected;
    };
    // Day-first dates take '/', '.', '\' or '-' as separators, and a year-first date with '-' is
    // read as year-month-day; month names, ordinal days and am/pm times are accepted in any order
    // around the date. A two-digit year up to 38 is in the 2000s and others in the 1900s, so 70 is
    // 1970 and 39 is 1939, which is rejected as before 1970. A date without a time takes the
    // clock's time of day, and "12:00am" is hour 0.
    const Case cases[] = {
        {"31/12/2008 23:59", eve},
        {"2008-12-31 23:59", eve},
        {"dec 31st 2008 11:59pm", eve},
        {"Dec 31st 2008 11:59 PM", eve},
        {"December 31 2008 23:59:00", eve},
        {"2008 31 dec 23:59", eve},
        {"31.12.08 23:59", eve},            // two-digit year, 38 or less
        {"31\\12\\2008 23:59", eve},
        {"22nd dec 2008 10:00", std::to_string(utc(2008, 12, 22, 10))},
        {"29/02/2008 10:00", std::to_string(utc(2008, 2, 29, 10))},
        {"1/1/2009", std::to_string(utc(2009, 1, 1, 10, 20, 30))}, // the clock's time of day
        {"1/1/38 00:00", std::to_string(utc(2038, 1, 1))},
        {"1/1/0 00:00", std::to_string(utc(2000, 1, 1))},
        {"1/1/1970 00:00:00", "0"},
        {"1 jan 70 00:00:01", "1"},
        {"12:00am 2/1/2009", std::to_string(utc(2009, 1, 2, 0))},
        {"12:30 am 2/1/2009", std::to_string(utc(2009, 1, 2, 0, 30))},
        {"am 12:30 2/1/2009", std::to_string(utc(2009, 1, 2, 12, 30))}, // before any time: ignored
        {"31/12/2008 23:59:59", std::to_string(utc(2008, 12, 31, 23, 59, 59))},
        {"30/02/2008", ""},
        {"29/02/2009", ""},
        {"29/02/1900 00:00", ""},
        {"31/04/2009", ""},
        {"1/1/39 00:00", ""},               // 1939: before 1970
        {"31/12/1969 23:59:59", ""},
        {"1/13/2009", ""},
        {"0 jan 2009", ""},
        {"32nd jan 2009", ""},
        {"1/1/2009 24:00", ""},
        {"1/1/2009 12:60", ""},
        {"1/1/2009 12:", ""},
        {"1/1/2009 :30", ""},
        {"1.2.3.4 10:00", ""},
        {"0/1/2009", ""},
        {"1.5", ""},                        // no year
        {"hello world", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every rejected text must empty out: impossible days such as 30 February, 29 February in
        // 2009 or in 1900 (a century not divisible by 400), 31 April, month 13, day 0 or 32, hour
        // 24, minute 60, a missing hour or minute, four number groups, or no year.
        std::string out = "stale";
        time_parse_date(c.text, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(TimeTest, ParseDatesInLocalTime)
{
    // A date is read as local time: noon in New York is 16:00 UTC under summer time (-4) and 17:00
    // in winter (-5), and the last second of 2009 there is already 2010 in UTC.
    use_zone(kNewYork);
    std::string out;
    time_parse_date("15/7/2009 12:00", out);
    EXPECT_EQ(out, std::to_string(utc(2009, 7, 15, 16))); // summer time, UTC-4
    time_parse_date("15/1/2009 12:00", out);
    EXPECT_EQ(out, std::to_string(utc(2009, 1, 15, 17))); // winter, UTC-5
    time_parse_date("31/12/2009 23:59:59", out);
    EXPECT_EQ(out, std::to_string(utc(2010, 1, 1, 4, 59, 59)));

    // Hostile input: long, no blanks, only separators.
    const std::string junk(5000, '/');
    // A 5000-character run of separators, and then one 5000-digit word, must both give an empty
    // result rather than a date.
    time_parse_date(junk, out);
    EXPECT_EQ(out, "");
    const std::string many_words(5000, '9');
    time_parse_date(many_words, out);
    EXPECT_EQ(out, "");
}

// ---------------------------------------------------------------------------
// Online time.

int g_h, g_m, g_s;
// Counted by the capture-less listener lambdas registered in SetUp; reset to 0 there before each
// test.
int g_dialog_calls, g_title_calls;

class OnlineTimeTest : public ::testing::Test {
protected:
    HookGuard hooks_;  // every seam back as it was when the test ends

    void SetUp() override
    {
        saved_timer_ = opt_online_timer;
        saved_total_ = online_time_total;
        saved_first_ = online_time_first;
        saved_second_ = online_time_second;
        // The dialog listener counts every move; the captions listener counts only when its
        // argument is true, which in these tests happens when seconds carry into minutes.
        moved_listener_ = online_time_moved.add(kOnlineTimeDialog, [](bool) { ++g_dialog_calls; });
        carried_listener_ = online_time_moved.add(kOnlineTimeCaptions, [](bool carried) {
            if (carried)
                ++g_title_calls;
        });
        // The timer option is on so that adds are counted; NegativeResetsAndTimerOff turns it off
        // to show nothing moves.
        opt_online_timer = 1;
        online_time_total = {};
        online_time_first = {};
        online_time_second = {};
        g_h = g_m = g_s = 0;
        g_dialog_calls = g_title_calls = 0;
    }
    void TearDown() override
    {
        online_time_moved.drop(moved_listener_);
        online_time_moved.drop(carried_listener_);
        opt_online_timer = saved_timer_;
        online_time_total = saved_total_;
        online_time_first = saved_first_;
        online_time_second = saved_second_;
    }

private:
    int saved_timer_ = 1;
    OnlineTime saved_total_, saved_first_, saved_second_;
    // Ids returned by online_time_moved.add, kept so TearDown can drop exactly these two
    // listeners.
    int moved_listener_ = 0;
    int carried_listener_ = 0;
};

TEST_F(OnlineTimeTest, ConnectionCounterCarries)
{
    g_h = 0;
    g_m = 59;
    g_s = 30;
    // 0:59:30 plus 45 seconds is 1:00:15: the seconds carry into the minutes and the minutes into
    // the hours.
    online_time_add_connection(45, g_h, g_m, g_s);
    EXPECT_EQ(g_h, 1);
    EXPECT_EQ(g_m, 0);
    EXPECT_EQ(g_s, 15);
    EXPECT_EQ(online_time_first.seconds, 45);
    EXPECT_EQ(online_time_total.seconds, 0); // the total moves only without a connection
    EXPECT_EQ(online_time_second.seconds, 0);
    EXPECT_EQ(g_dialog_calls, 1);
    EXPECT_EQ(g_title_calls, 1);

    // 1:00:15 + 10 is 1:00:25 with no carry, so only the dialog listener runs again.
    online_time_add_connection(10, g_h, g_m, g_s); // no carry: titles stay
    EXPECT_EQ(g_s, 25);
    EXPECT_EQ(g_title_calls, 1);
    EXPECT_EQ(g_dialog_calls, 2);

    // 7265 is 2 h 1 min 5 s; 1:00:25 + 2:01:05 = 3:01:30.
    online_time_add_connection(7265, g_h, g_m, g_s); // 2:01:05 more
    EXPECT_EQ(g_h, 3);
    EXPECT_EQ(g_m, 1);
    EXPECT_EQ(g_s, 30);
}

TEST_F(OnlineTimeTest, TotalsWithoutConnection)
{
    online_time_total = {5, 10, 50};
    // 5:10:50 + 15 s is 5:11:05; the seconds carry, so the captions listener runs once.
    online_time_add(15);
    EXPECT_EQ(online_time_total.hours, 5);
    EXPECT_EQ(online_time_total.minutes, 11);
    EXPECT_EQ(online_time_total.seconds, 5);
    EXPECT_EQ(online_time_second.seconds, 15);
    EXPECT_EQ(online_time_first.seconds, 0);
    EXPECT_EQ(g_title_calls, 1);
}

TEST_F(OnlineTimeTest, NegativeResetsAndTimerOff)
{
    g_s = 10;
    // A negative amount sets the counter to zero rather than taking 20 from 10.
    online_time_add_connection(-20, g_h, g_m, g_s);
    EXPECT_EQ(g_h + g_m + g_s, 0);

    // Another connection's time: this counter is left, the program-wide one moves.
    int oh = 0, om = 0, os = 0;
    // Only the counter passed in moves; the fixture's g_h, g_m and g_s stay at zero while
    // online_time_first still takes the 5 seconds.
    online_time_add_connection(5, oh, om, os);
    EXPECT_EQ(os, 5);
    EXPECT_EQ(g_h + g_m + g_s, 0);
    EXPECT_EQ(online_time_first.seconds, 5);

    // With the timer off neither call changes a counter or calls a listener.
    opt_online_timer = 0;
    const int calls = g_dialog_calls;
    online_time_add_connection(100, g_h, g_m, g_s);
    online_time_add(100);
    EXPECT_EQ(g_s, 0);
    EXPECT_EQ(online_time_total.seconds, 0);
    EXPECT_EQ(g_dialog_calls, calls);
}

} // namespace
