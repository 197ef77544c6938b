/*
 * Tests the dynamic-library wrappers against the system zlib: a loaded library gives a callable
 * function by name and closes with 1, while a missing library, empty names, a missing symbol or a
 * null handle give null, and closing null gives 0.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(Dynlib, LoadsALibraryAndResolvesItsFunctionsByName)
{
    void *z = dynlib_open("libz.so.1");
    ASSERT_NE(z, nullptr) << dlerror();
    using VersionFn = const char *(*)();
    auto version = reinterpret_cast<VersionFn>(dynlib_symbol(z, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version()[0], '1');
    EXPECT_EQ(dynlib_close(z), 1);
}

TEST(Dynlib, FailuresReturnNull)
{
    struct Case {
        const char *what;
        bool failed;
    };
    void *z = dynlib_open("libz.so.1");
    ASSERT_NE(z, nullptr);
    // Each check runs while the array is built and `z` is still open, so every lookup precedes the
    // final close.
    Case cases[] = {
        {"missing library", dynlib_open("/nonexistent/libnothing.so") == nullptr},
        {"empty name", dynlib_open("") == nullptr},
        {"missing symbol", dynlib_symbol(z, "no_such_function_here") == nullptr},
        {"null library", dynlib_symbol(nullptr, "zlibVersion") == nullptr},
        {"empty symbol", dynlib_symbol(z, "") == nullptr},
        {"close null", dynlib_close(nullptr) == 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.failed);
    }
    EXPECT_EQ(dynlib_close(z), 1);
}

} // namespace
