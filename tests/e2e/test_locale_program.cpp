// The whole program started in its user's own locale (LANG and LC_ALL of
// the C, Turkish and German locales): a script loaded through the settings
// computes the numbers and sorted lists of support/locale_cases.h at start,
// calls a shared object that formats a number with the C library, and sets
// a variable the program saves to its variables file when it closes. Every
// value, and the file, must be the same in each.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "support/locale_cases.h"
#include "support/test_locales.h"
#include "support/test_paths.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// The "R name = value" lines of the status log, by name, once "R done" is
// there (at most the harness's wait).
std::map<std::string, std::string> wait_values(const KestProgram& kest)
{
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        std::map<std::string, std::string> out;
        for (const std::string& line : log_lines(kest.status_log())) {
            const std::size_t eq = line.find(" = ");
            if (line.rfind("R ", 0) == 0 && eq != std::string::npos)
                out[line.substr(2, eq - 2)] = line.substr(eq + 3);
        }
        if (out.count("done") || Clock::now() >= end)
            return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

TEST(LocaleProgramE2e, ScriptNumbersAndSavedVariablesAreTheSameInEveryLocale)
{
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope made(locale);
        ASSERT_TRUE(made.active()) << "the locale cannot be made (localedef, package locales)";
        KestProgram kest;
        kest.env = {std::string("LANG=") + locale, std::string("LC_ALL=") + locale,
                    "LOCPATH=" + test_locales::folder()};
        kest.log_status();
        for (const auto& [name, bytes] : locale_cases::mp3_files())
            ASSERT_TRUE(write_file(kest.settings() / name, bytes));
        // The library is asked before the cases: "R done" ends the wait.
        kest.add_script("numbers.kst", locale_cases::script() +
                                           "on *:START:{\n  set %lkeep 1.5 + 1\n  echo -s R dll = $dll(" +
                                           KEST_TEST_DLL_KEPT + ",half,5.5)\n  localenumbers\n}\n");
        ASSERT_TRUE(kest.start({"-noconnect"}));
        const std::map<std::string, std::string> got = wait_values(kest);
        ASSERT_EQ(got.count("done"), 1u) << kest.status_log() << kest.output();
        for (const locale_cases::Case& c : locale_cases::cases()) {
            SCOPED_TRACE(c.value);
            const auto it = got.find(c.name);
            ASSERT_NE(it, got.end()) << c.name;
            EXPECT_EQ(it->second, c.expected) << c.name;
        }
        // A library formats numbers with the C library's own conversions.
        EXPECT_EQ(got.count("dll") ? got.at("dll") : "<none>", "2.75");
        // Closing saves the variables.
        EXPECT_EQ(kest.stop(), 0);
        const std::string vars = read_file(kest.settings() / "vars.ini");
        EXPECT_NE(vars.find("%lkeep 2.5\n"), std::string::npos) << vars;
    }
}
