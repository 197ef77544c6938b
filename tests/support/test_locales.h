// The locales the tests run under, made with localedef (Debian package
// locales) on first use into one temporary folder of the test program,
// removed when it ends: the machine need not have them generated. LOCPATH
// names that folder for the C library and for every program a test starts.
#ifndef KEST_TESTS_SUPPORT_TEST_LOCALES_H
#define KEST_TESTS_SUPPORT_TEST_LOCALES_H

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace test_locales {

// The folder the locales are made in; empty when none could be made.
inline const std::string& folder()
{
    static const std::string made = [] {
        char pattern[] = "/tmp/kest_locale_XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        return dir ? std::string(dir) : std::string();
    }();
    static struct Remove {
        std::string path;
        ~Remove()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    } remove{made};
    return made;
}

// Makes the locale ("tr_TR.UTF-8": the language, a point, the character
// set) in the folder unless it is there, and points LOCPATH at the folder.
// The folder only adds locales: the system's own stay found. False when the
// locale cannot be made.
inline bool make(const std::string& name)
{
    const std::string& dir = folder();
    const std::size_t point = name.find('.');
    if (dir.empty() || point == std::string::npos)
        return false;
    const std::string path = dir + "/" + name;
    if (!std::filesystem::exists(path)) {
        const std::string command = "localedef -i " + name.substr(0, point) + " -f " + name.substr(point + 1) +
                                    " " + path + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path))
            return false;
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    return true;
}

// The whole C library locale (LC_ALL) of the process set to one locale for
// the life of a scope, as the toolkit sets it from the environment when a
// program starts; the locale before is put back when the scope ends.
// `active()` is false when the locale could not be made or set.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& name)
    {
        const char* was = std::setlocale(LC_ALL, nullptr);
        previous_ = was ? was : "C";
        // The C locales come with the C library.
        const bool made = name == "C" || name.rfind("C.", 0) == 0 || make(name);
        active_ = made && std::setlocale(LC_ALL, name.c_str());
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous_.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// The locales every number and sort must read the same under: the C one,
// Turkish (decimal comma, the dotted and dotless i) and German (decimal
// comma, a point between thousands).
inline const char* const kNumberLocales[] = {"C.UTF-8", "tr_TR.UTF-8", "de_DE.UTF-8"};

}  // namespace test_locales

#endif  // KEST_TESTS_SUPPORT_TEST_LOCALES_H
