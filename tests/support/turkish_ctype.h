// The Turkish character classes (LC_CTYPE tr_TR.UTF-8) for the life of a
// scope, made with localedef on first use (support/test_locales.h). Under
// them the C library does not fold "i" and "I" into each other, which is
// what folding protocol words by the locale gets wrong; `active()` is false
// when the locale data (Debian package locales) is missing.
//
// Header-only on purpose: every folder under tests/ that holds .cpp files
// becomes its own test program, so this folder holds none.
#ifndef KEST_TESTS_SUPPORT_TURKISH_CTYPE_H
#define KEST_TESTS_SUPPORT_TURKISH_CTYPE_H

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/test_locales.h"

class TurkishCtype {
public:
    TurkishCtype()
    {
        const char* was = std::setlocale(LC_CTYPE, nullptr);
        previous_ = was ? was : "C";
        if (const char* path = std::getenv("LOCPATH"))
            locpath_ = path;
        if (!test_locales::make("tr_TR.UTF-8") || !std::setlocale(LC_CTYPE, "tr_TR.UTF-8"))
            return;
        // The locale is the one meant only when its folding differs.
        active_ = std::toupper('i') != 'I' || std::tolower('I') != 'i';
    }
    ~TurkishCtype()
    {
        std::setlocale(LC_CTYPE, previous_.c_str());
        if (locpath_)
            ::setenv("LOCPATH", locpath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    TurkishCtype(const TurkishCtype&) = delete;
    TurkishCtype& operator=(const TurkishCtype&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    std::optional<std::string> locpath_;
    bool active_ = false;
};

#endif  // KEST_TESTS_SUPPORT_TURKISH_CTYPE_H
