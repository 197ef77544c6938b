// What the desktop is asked to open for a target: an address keeps its own
// scheme (so that its handler opens it), a path becomes a local file.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop_open.h"

namespace {

TEST(DesktopOpenUrl, AddressesKeepTheirSchemeAndPathsBecomeFiles)
{
    struct Case {
        const char* target;
        const char* url;
    };
    const Case cases[] = {
        {"http://www.example.org/yol?a=1", "http://www.example.org/yol?a=1"},
        {"mailto:ali@example.com", "mailto:ali@example.com"},
        // Schemes without "//" after them, as the URL opener leaves them.
        {"callto:12345", "callto:12345"},
        {"news:comp.lang.c", "news:comp.lang.c"},
        {"skype:kest.test?call", "skype:kest.test?call"},
        {"IRC://127.0.0.1/test", "irc://127.0.0.1/test"},
        // Local files, Turkish names too.
        {"/tmp/kest/şğü belge.txt", "file:///tmp/kest/%C5%9F%C4%9F%C3%BC%20belge.txt"},
        {"/tmp/kest/a:b.txt", "file:///tmp/kest/a:b.txt"},
        {"belge.txt", "file:belge.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_open_url(c.target), c.url) << c.target;
    EXPECT_EQ(desktop_open_url(""), "");
}

}  // namespace
