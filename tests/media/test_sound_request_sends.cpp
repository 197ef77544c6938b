// Sound requests served over the transfers: a request addressed to the own
// nick (case ignored) sends the sound file, unless the same file is already
// on its way to that nick, five sound sends to the nick are running, or the
// automatic sends are at their limit.
#include "dcc/dcc_window_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/main_settings.h"
#include "dcc/dcc_engine.h"
#include "irc/dispatch/dispatcher.h"
#include "media/sound_requests.h"

namespace {

// Each case in this fixture works against a waves folder inside the temporary settings. The folder
// holds ding.wav, dong.wav and tune.mp3, main_settings.waves_dir points at it, and the
// connection's own nick is set to "kest", which the requests below address.
class SoundRequestSends : public DccWindowTest {
protected:
    SavedValues<std::string> saved_{main_settings.waves_dir};
    std::string waves;

    void SetUp() override
    {
        DccWindowTest::SetUp();
        // The trailing slash lets file names be appended directly, as in SetUp's loop and in
        // running_send.
        waves = settings.path() + "waves/";
        std::filesystem::create_directories(waves);
        main_settings.waves_dir = waves;
        // The file contents do not matter here. The first table shows that "!kest ding" finds
        // ding.wav without its extension.
        for (const char* f : {"ding.wav", "dong.wav", "tune.mp3"})
            spit(waves + f, "RIFF");
        // This runs after the base SetUp, which creates the connection it writes to.
        own_nick();
    }
    void TearDown() override
    {
        // The options that the tables change go back before the base fixture tears down. A limit
        // of 20 is the value the tables use when the send limit should not interfere.
        opt_set(OPT_DCC_MAX_SENDS, 20);
        opt_set(OPT_SOUND_ACCEPT_REQUESTS, 0);
        opt_set(OPT_NICKFILE_LISTEN, 0);
        DccWindowTest::TearDown();
    }
    void own_nick() { conn->live_identity[2] = "kest"; }
    // Every case starts from a new connection and an empty wire, so transfers and offers from an
    // earlier case are not counted. The own nick has to be set again because the connection is
    // new.
    void fresh()
    {
        clear();
        new_conn();
        ASSERT_TRUE(conn);
        own_nick();
        // The wire is cleared last, so only what the request itself writes is counted.
        wire.clear();
    }
    // The offers of the file written to amy since the last clear.
    int offers(const std::string& file)
    {
        int n = 0;
        for (const std::string& line : wire.lines())
            n += line.rfind("PRIVMSG amy :\x01" "DCC SEND " + file + " ", 0) == 0 ? 1 : 0;
        return n;
    }
    // Each made transfer has size 10, is marked automatic and has a path in the waves folder, so
    // it looks like a send begun by a sound request. It returns null when open_transfer fails.
    DccTransfer* running_send(const std::string& nick, const std::string& file, int state = kDccSending)
    {
        DccTransfer* t = open_transfer(kDccSend, nick, file, 10);
        if (t) {
            t->state = state;
            t->automatic = true;
            t->path = waves + file;
        }
        return t;
    }
};

TEST_F(SoundRequestSends, OnlyTheOwnNickIsAskedCaseIgnored)
{
    // offered counts only offers of ding.wav, so the 0 for "!kest tune.mp3" says nothing about
    // whether tune.mp3 was sent. The nick must match as a whole word, since "!kes" and "!kestt"
    // are not requests to kest. A missing "!", a wrong extension or a relative path still answers
    // 1 but sends nothing.
    struct Case {
        const char* text;
        int addressed;  // what the request answers
        int offered;
    } cases[] = {
        {"!kest ding", 1, 1},
        {"!Kest ding", 1, 1},
        {"!KEST ding.wav", 1, 1},
        {"!kest tune.mp3", 1, 0},  // another file
        {"!kes ding", 0, 0},
        {"!kestt ding", 0, 0},
        {"!amy ding", 0, 0},
        {"kest ding", 0, 0},
        {"!kest missing", 1, 0},
        {"!kest ding.txt", 1, 0},
        {"!kest ../waves/ding.wav", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fresh();
        // The return value only says whether the line was a request to the own nick. It does not
        // say whether a file went out.
        EXPECT_EQ(sound_serve_request(nullptr, "amy", c.text, conn), c.addressed);
        EXPECT_EQ(offers("ding.wav"), c.offered);
    }
}

TEST_F(SoundRequestSends, RunningSendsToTheNickLimitTheRequests)
{
    struct Send {
        const char* nick;
        const char* file;
        int state;
    };
    // States 1 and 2 both count as running sends. The cases described as ended use states 9 and 0
    // and free a place. Only sound files to the same nick, compared with case ignored, make up the
    // five. The last two cases fill the general send limit of 2 with non-sound sends to other
    // nicks.
    struct Case {
        const char* what;
        std::vector<Send> sends;
        int send_limit;
        bool offered;
    } cases[] = {
        {"none", {}, 20, true},
        {"four sound sends", {{"amy", "a.wav", 2}, {"amy", "b.mid", 2}, {"amy", "c.mp3", 1}, {"amy", "d.ogg", 2}}, 20,
         true},
        {"five sound sends",
         {{"amy", "a.wav", 2}, {"amy", "b.mid", 2}, {"amy", "c.mp3", 1}, {"amy", "d.ogg", 2}, {"amy", "e.wma", 2}},
         20, false},
        {"five, the nick in capitals",
         {{"AMY", "a.wav", 2}, {"Amy", "b.wav", 2}, {"amy", "c.wav", 2}, {"amy", "d.wav", 2}, {"amy", "e.wav", 2}}, 20,
         false},
        {"five, one of them ended",
         {{"amy", "a.wav", 2}, {"amy", "b.wav", 2}, {"amy", "c.wav", 9}, {"amy", "d.wav", 2}, {"amy", "e.wav", 2}}, 20,
         true},
        {"five, one of them no sound",
         {{"amy", "a.wav", 2}, {"amy", "b.wav", 2}, {"amy", "c.txt", 2}, {"amy", "d.wav", 2}, {"amy", "e.wav", 2}}, 20,
         true},
        {"five to another nick",
         {{"bob", "a.wav", 2}, {"bob", "b.wav", 2}, {"bob", "c.wav", 2}, {"bob", "d.wav", 2}, {"bob", "e.wav", 2}}, 20,
         true},
        {"the same file to the nick", {{"amy", "ding.wav", 1}}, 20, false},
        {"the same file, ended", {{"amy", "ding.wav", 0}}, 20, true},
        {"the same file to another nick", {{"bob", "ding.wav", 2}}, 20, true},
        {"the send limit", {{"bob", "a.txt", 2}, {"cy", "b.txt", 1}}, 2, false},
        {"below the send limit", {{"bob", "a.txt", 2}}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // The limit is set before the sends are opened, so it is already in force while they are
        // created.
        opt_set(OPT_DCC_MAX_SENDS, c.send_limit);
        for (const Send& s : c.sends)
            ASSERT_TRUE(running_send(s.nick, s.file, s.state));
        EXPECT_EQ(sound_serve_request(nullptr, "amy", "!kest ding", conn), 1);
        EXPECT_EQ(offers("ding.wav"), c.offered ? 1 : 0);
    }
}

// A private message is a request only while sound requests are on and
// nick-file requests are listened for: either switch off keeps the user's
// files from being handed out unasked.
TEST_F(SoundRequestSends, PrivateMessagesAskOnlyWhileNickFileRequestsAreListenedFor)
{
    // The last case repeats the first, showing that turning both switches back on restores
    // offering after the cases that blocked it.
    struct Case {
        int listen;
        int accept_sounds;
        int offered;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "listen " << c.listen << " sounds " << c.accept_sounds);
        fresh();
        opt_set(OPT_NICKFILE_LISTEN, c.listen);
        opt_set(OPT_SOUND_ACCEPT_REQUESTS, c.accept_sounds);
        // The request goes in as a raw private message line and is handled by the dispatcher. The
        // events are drained so that anything the dispatch queued has run before the wire is read.
        irc_dispatch_line(":amy!a@h PRIVMSG kest :!kest ding", conn);
        test_drain_events();
        EXPECT_EQ(offers("ding.wav"), c.offered);
    }
}

}  // namespace
