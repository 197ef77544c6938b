// Linked into every test program: a run with KEST_TEST_LOCALE set (the test
// command runs some programs again under "tr_TR.UTF-8" and "de_DE.UTF-8")
// makes that locale, names it in LANG and LC_ALL for the toolkit and the
// programs the tests start, and sets the C library's locale from it before
// the first test, as the toolkit does when the program starts. A locale that
// cannot be made or set, or that writes a decimal point, ends the run with a
// failure: a run in the C locale would pass without showing anything.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_locales.h"

namespace {

const bool locale_set = [] {
    const char* name = std::getenv("KEST_TEST_LOCALE");
    if (!name || !*name)
        return false;
    if (!test_locales::make(name)) {
        std::fprintf(stderr, "KEST_TEST_LOCALE: the locale %s cannot be made (localedef, package locales)\n", name);
        std::exit(1);
    }
    ::setenv("LANG", name, 1);
    ::setenv("LC_ALL", name, 1);
    if (!std::setlocale(LC_ALL, "") || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        std::fprintf(stderr, "KEST_TEST_LOCALE: the locale %s is not in effect with a decimal comma\n", name);
        std::exit(1);
    }
    return true;
}();

}  // namespace
