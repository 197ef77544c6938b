// Numbers turned into text and back with a "." and no digit grouping under
// every locale the program may run in, as the C library does in the C one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "core/number_text.h"
#include "support/test_locales.h"

namespace {

TEST(NumberText, ReadsAsTheCLocaleDoesInEveryLocale)
{
    const struct {
        const char* text;
        double value;
        std::size_t used;
    } cases[] = {
        {"2.5", 2.5, 3},
        {" \t-0.5x", -0.5, 6},
        {"+1e3", 1000.0, 4},
        {"1.", 1.0, 2},
        {".5", 0.5, 2},
        // A comma ends the number, whatever the locale writes.
        {"2,5", 2.0, 1},
        {"1,234.5", 1.0, 1},
        {"0x10", 16.0, 4},
        {"", 0.0, 0},
        {"abc", 0.0, 0},
        {"-", 0.0, 0},
    };
    for (const char* locale : test_locales::kNumberLocales) {
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active()) << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " [" + c.text + "]");
            std::size_t used = 99;
            EXPECT_EQ(number_read(c.text, &used), c.value);
            EXPECT_EQ(used, c.used);
        }
        // A long text (past the short copy) and one that is not terminated
        // where the view ends.
        EXPECT_EQ(number_read(std::string(200, ' ') + "7.25"), 7.25);
        EXPECT_EQ(number_read(std::string_view("3.75123", 4)), 3.75);
        errno = 0;
        EXPECT_TRUE(std::isinf(number_read("1e999")));
        EXPECT_EQ(errno, ERANGE);
    }
}

TEST(NumberText, WritesAsPrintfDoesInTheCLocaleInEveryLocale)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.5, 6, "2.500000"},
        {-0.5, 1, "-0.5"},
        {1234567.891, 2, "1234567.89"},
        {-0.0, 1, "-0.0"},
        // Halves round to even, as printf rounds them.
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.125, 2, "0.12"},
        {1e20, 0, "100000000000000000000"},
        {1e-7, 6, "0.000000"},
        {1.0 / 3.0, 20, "0.33333333333333331483"},
        {INFINITY, 2, "inf"},
        {-INFINITY, 0, "-inf"},
        {2.5, -3, "2"},
    };
    for (const char* locale : test_locales::kNumberLocales) {
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active()) << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.text);
            EXPECT_EQ(number_fixed(c.value, c.decimals), c.text);
        }
        EXPECT_EQ(number_fixed(-1.7976931348623157e308, 100).size(), 1u + 309u + 1u + 100u);
    }
}

}  // namespace
