// The private value store in section "user" of the main settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/private_store.h"
#include "core/secret_cipher.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Returns the raw text stored under key in section "user" of main_ini_path, without deciphering
// it, so a test can check what actually reaches the file. Callers pass the lower-case name because
// private_value_set stores it that way.
std::string stored(const char* key)
{
    std::string out;
    ini_read("user", key, nullptr, out, 4200, main_ini_path);
    return out;
}

// Each test gets a fresh settings folder from temp_. SetUp stops the test if the folder could not
// be made, and root_ keeps its path so a test can build paths beneath it.
class SettingsPrivateStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.made());
        root_ = temp_.path();
    }

    void TearDown() override
    {
        // Otherwise a test that installs a failing replace hook and then stops early on a failed
        // assertion would leave every later save failing.
        file_replace_hook = nullptr;
    }

    HookGuard hooks_;  // the safe save's replace step and the trash question
    TempSettingsDir temp_{"kest-private-"};
    std::string root_;
};

TEST_F(SettingsPrivateStore, StoresEncipheredUnderTheLowerCaseName)
{
    ASSERT_EQ(private_value_set("LockOptions", "4294967295,1"), 1);
    std::string file = slurp(main_ini_path);
    // rfind with start 0 matches only at the very start, so this asserts that the file begins with
    // the section header followed by the lower-cased key.
    EXPECT_EQ(file.rfind("[user]\nlockoptions=", 0), 0u) << file;
    EXPECT_EQ(file.find("4294967295"), std::string::npos) << "the value must not be stored as plain text";

    // The stored text is the enciphered form under the key text "vultz".
    std::string value = stored("lockoptions");
    ASSERT_EQ(crypt_decrypt_text(value, "vultz"), 1);
    EXPECT_EQ(value, "4294967295,1");

    // All three spellings reach one stored value because the lookup ignores case. out starts as
    // junk to show that a hit replaces its contents rather than appending to them.
    for (const char* name : {"LockOptions", "lockoptions", "LOCKOPTIONS"}) {
        SCOPED_TRACE(name);
        std::string out = "junk";
        EXPECT_EQ(private_value_get(name, out), 1);
        EXPECT_EQ(out, "4294967295,1");
    }
}

TEST_F(SettingsPrivateStore, RoundTrips)
{
    // 3111 bytes is the longest value the text form takes: its Base64 form is 4 * ((3111 + 2) / 3)
    // = 4148 characters, while 3112 bytes would need 4152. Blanks, non-ASCII letters and
    // ini-special characters survive because only the Base64 form is written.
    const std::string longest(3111, 'q');
    const std::string cases[] = {
        "a", "Channels #one,#two", "  blanks around  ", "Türkçe karakterler: ğüşiöç", "=[]; odd=chars", longest,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_EQ(private_value_set("Channels", text.c_str()), 1);
        std::string out;
        EXPECT_EQ(private_value_get("Channels", out), 1);
        EXPECT_EQ(out, text);
    }
}

TEST_F(SettingsPrivateStore, AbsentAndUnreadableValues)
{
    std::string out = "left over";
    // A miss returns 0 and clears out rather than leaving the caller's old text; an empty or null
    // name is refused the same way.
    EXPECT_EQ(private_value_get("Nothing", out), 0);
    EXPECT_EQ(out, "");
    // A value that can't be deciphered reads as absent.
    ASSERT_EQ(ini_write("user", "broken", "***", main_ini_path), 1);
    out = "left over";
    EXPECT_EQ(private_value_get("broken", out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(private_value_get("", out), 0);
    EXPECT_EQ(private_value_get(nullptr, out), 0);
}

TEST_F(SettingsPrivateStore, ValuesThatDecipherIntoNoTextReadAsAbsent)
{
    // The same text enciphered under another key text, a Base64 text typed
    // in by hand, and one value of each kind that does read.
    std::string foreign = "#İzmir,#çay";
    ASSERT_EQ(crypt_encrypt_text(foreign, "başka"), 1);
    std::string own = "#İzmir,#çay";
    ASSERT_EQ(crypt_encrypt_text(own, "vultz"), 1);
    std::string one_letter = "ş";
    ASSERT_EQ(crypt_encrypt_text(one_letter, "vultz"), 1);
    // Channel names an older file keeps in the old Turkish code page.
    const std::string old_code_page = "#\xDD" "zmir,#\xE7" "ay,#g\xFC" "ne\xFE";
    std::string old_form = old_code_page;
    ASSERT_EQ(crypt_encrypt_text(old_form, "vultz"), 1);
    // found is the expected return of private_value_get and text the expected output.
    // old_code_page.c_str() stays valid because that string outlives the array.
    struct Case {
        const char* what;
        std::string stored;
        int found;
        const char* text;
    } cases[] = {
        {"another key text", foreign, 0, ""},
        {"Base64 typed by hand", "QUJDREVGR0g=", 0, ""},
        {"the own form", own, 1, "#İzmir,#çay"},
        {"a one-letter Turkish value", one_letter, 1, "ş"},
        {"the old Turkish code page", old_form, 1, old_code_page.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is written raw under the lower-case key, bypassing private_value_set, so any
        // stored text can be tried exactly as a file might hold it.
        ASSERT_EQ(ini_write("user", "channels", c.stored.c_str(), main_ini_path), 1);
        std::string out = "left over";
        // A wrong key text still deciphers to bytes (see OtherKeyGivesOtherBytesNotAnError), so a
        // 0 here comes from private_value_get judging the deciphered bytes, and out must still end
        // up empty.
        EXPECT_EQ(private_value_get("Channels", out), c.found);
        EXPECT_EQ(out, c.text);
        // Read twice, the answer stays.
        EXPECT_EQ(private_value_get("Channels", out), c.found);
    }
}

TEST_F(SettingsPrivateStore, AValueTheCipherCannotTakeKeepsTheOldOne)
{
    ASSERT_EQ(private_value_set("LockOptions", "old value"), 1);
    const std::string before = slurp(main_ini_path);
    // Both lengths are past the 3111-byte limit of the text form. The set returns 0 and the file
    // stays byte-for-byte as it was, so the old value still reads back.
    const std::string too_long(3112, 'x');
    const std::string over_cut(5000, 'x');
    for (const std::string* text : {&too_long, &over_cut}) {
        SCOPED_TRACE(text->size());
        EXPECT_EQ(private_value_set("LockOptions", text->c_str()), 0);
        EXPECT_EQ(slurp(main_ini_path), before);
        std::string out;
        EXPECT_EQ(private_value_get("LockOptions", out), 1);
        EXPECT_EQ(out, "old value");
    }
    EXPECT_EQ(private_value_set("", "x"), 0);
    EXPECT_EQ(private_value_set(nullptr, "x"), 0);
}

TEST_F(SettingsPrivateStore, EmptyValueRemovesOnlyItsOwn)
{
    ASSERT_EQ(private_value_set("Channels", "#a"), 1);
    ASSERT_EQ(private_value_set("Other", "kept"), 1);
    std::string out;
    // An empty text removes the value (any case of the name); the other stays.
    EXPECT_EQ(private_value_set("CHANNELS", ""), 1);
    EXPECT_EQ(private_value_get("Channels", out), 0);
    EXPECT_EQ(private_value_set("Channels", ""), 1);  // nothing left to remove
    EXPECT_EQ(private_value_get("Other", out), 1);
    EXPECT_EQ(out, "kept");

    EXPECT_EQ(private_value_set("Other", ""), 1);
    EXPECT_EQ(private_value_get("Other", out), 0);
    EXPECT_EQ(stored("other"), "");
}

TEST_F(SettingsPrivateStore, WriteFailuresAreReported)
{
    ASSERT_EQ(private_value_set("LockOptions", "old"), 1);
    // The hook takes over the safe save's replace step. Returning 0 makes every save fail, and
    // both a new value and a removal must then report 0.
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(private_value_set("LockOptions", "new"), 0);
    EXPECT_EQ(private_value_set("LockOptions", ""), 0);
    file_replace_hook = nullptr;
    std::string out;
    // Neither failed save changed the stored value, so it reads back once the hook is cleared.
    EXPECT_EQ(private_value_get("LockOptions", out), 1);
    EXPECT_EQ(out, "old");
    // A path under folders that do not exist fails even without a hook.
    main_ini_path = root_ + "no/such/folder/kest.ini";
    EXPECT_EQ(private_value_set("LockOptions", "x"), 0);
}

}  // namespace
