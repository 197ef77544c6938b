// The Turkish character classes (LC_CTYPE tr_TR.UTF-8) for the life of a
// scope, built with localedef into a temporary folder on first use. Under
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
#include <filesystem>
#include <string>

#include <unistd.h>

class TurkishCtype {
public:
    TurkishCtype()
    {
        const char* was = std::setlocale(LC_CTYPE, nullptr);
        previous_ = was ? was : "C";
        static const std::string folder = build();
        if (folder.empty())
            return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        if (!std::setlocale(LC_CTYPE, "tr_TR.UTF-8"))
            return;
        // The locale is the one meant only when its folding differs.
        active_ = std::toupper('i') != 'I' || std::tolower('I') != 'i';
    }
    ~TurkishCtype()
    {
        std::setlocale(LC_CTYPE, previous_.c_str());
        ::unsetenv("LOCPATH");
    }
    TurkishCtype(const TurkishCtype&) = delete;
    TurkishCtype& operator=(const TurkishCtype&) = delete;
    bool active() const { return active_; }

private:
    static std::string build()
    {
        char pattern[] = "/tmp/kest_locale_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return std::string();
        const std::string folder = made;
        static struct Remove {
            std::string path;
            ~Remove()
            {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } remove{folder};
        const std::string command = "localedef -i tr_TR -f UTF-8 " + folder + "/tr_TR.UTF-8 >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? folder : std::string();
    }

    std::string previous_;
    bool active_ = false;
};

#endif  // KEST_TESTS_SUPPORT_TURKISH_CTYPE_H
