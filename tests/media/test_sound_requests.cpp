// The shape of a sound request: "!nick name", the name quoted when it holds
// blanks.
#include <gtest/gtest.h>

#include <string>

#include "media/sound_requests.h"

TEST(SoundRequestParse, SplitsTheNickFromTheFileNameOrRefusesTheLine)
{
    struct Case {
        const char* text;
        bool request;
        const char* word;
        const char* name;
    } cases[] = {
        {"!me ding", true, "me", "ding"},
        {"!me ding dong.wav", true, "me", "ding dong.wav"},   // unquoted: the whole rest
        {"!me \"ding dong\" more", true, "me", "ding dong"},  // quoted: cut at the quote
        {"!me \"open quote", true, "me", "open quote"},
        {"!m x", true, "m", "x"},                             // one character each
        {"!me \"\"", false, "me", ""},                        // an empty quoted name
        {"!me  ding", false, "me", ""},                       // the rest begins with a blank
        {"!me ", false, "me", ""},
        {"!me", false, "", ""},
        {"! ding", false, "", ""},
        {"me ding", false, "", ""},
        {"", false, "", ""},
        {"!", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string word = "stale", name = "stale";
        EXPECT_EQ(sound_request_parse(c.text, word, name), c.request);
        if (c.request) {
            EXPECT_EQ(word, c.word);
            EXPECT_EQ(name, c.name);
        }
        // A second call on the same outputs gives the same answer.
        EXPECT_EQ(sound_request_parse(c.text, word, name), c.request);
    }
}

TEST(SoundRequestParse, KeepsALongNameWithinBounds)
{
    std::string word, name;
    ASSERT_TRUE(sound_request_parse("!me " + std::string(100000, 'x'), word, name));
    EXPECT_LT(name.size(), 5000u);
    EXPECT_FALSE(name.empty());
}
