// Command-line parsing and irc: link splitting.
#include "app/command_line.h"

#include "app/hand_over_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary root, named by process id and test name, and a HandOverPeer
// that stands for the instance already running. The parse helper sends every argument list,
// together with one set of start values, through that peer.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Joining the pid and the test name keeps separate tests, and runs in parallel processes,
        // out of each other's folders.
        root = fs::temp_directory_path() / ("kest_cmdline_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing the root before creating it again clears what an earlier run with the same pid
        // and test name left behind.
        fs::remove_all(root);
        fs::create_directories(root / "settings");
        ::unsetenv("U3_HOST_EXEC_PATH");
        ::unsetenv("U3_APP_DATA_PATH");
        // A short folder: the socket's path has a length limit.
        instance = std::make_unique<HandOverPeer>(fs::temp_directory_path() /
                                                  ("kest_ho_" + std::to_string(::getpid())));
        // ASSERT stops this test if the peer does not serve, since the link tests read its offered
        // list.
        ASSERT_TRUE(instance->served());
        // Each folder ends in "/" because the tests build the expected paths by string
        // concatenation, such as settings_dir + "kest.ini". Both to-user flags start at 1 so a
        // test can see -portable, -r or -r"" set them to 0.
        start.settings_dir = (root / "settings").string() + "/";
        start.main_ini_path = start.settings_dir + "kest.ini";
        start.user_settings_dir = (root / "user").string() + "/";
        start.settings_to_user_dir = 1;
        start.ini_to_user_dir = 1;
    }
    void TearDown() override
    {
        // The peer is dropped first, then the launcher variables and the root are cleared, undoing
        // SetUp.
        instance.reset();
        ::unsetenv("U3_HOST_EXEC_PATH");
        ::unsetenv("U3_APP_DATA_PATH");
        fs::remove_all(root);
    }

    // Every parse starts from the same start values, so a test can compare a result field with
    // start to see that it was left alone.
    CmdlineResult parse(const std::vector<std::string>& args) { return instance->parse(args, start); }

    fs::path root;
    // The running instance a link is offered to.
    std::unique_ptr<HandOverPeer> instance;
    CmdlineResult start;
};

} // namespace

TEST(IrcLink, SplitsIntoItsParts)
{
    struct Case {
        const char* link;
        int result;
        const char* server;
        const char* port;
        const char* channel;
        const char* user;
    };
    const Case cases[] = {
        {"irc://nick@server:6667/chan?key", 1, "server", "6667", "#chan key", "nick"},
        {"irc://irc.example.net", 1, "irc.example.net", "", "", ""},
        {"irc:irc.example.net:7000", 1, "irc.example.net", "7000", "", ""},
        {"IRC://host:0/room", 1, "host", "", "#room", ""},
        {"irc://host:abc", 1, "host", "", "", ""},
        {"irc://host/chan,other", 1, "host", "", "#chan", ""},
        {"irc://host//", 1, "host", "", "", ""},
        {"irc:///host", 1, "", "", "#host", ""},
        {"irc:", 0, "", "", "", ""},
        {"irc://", 0, "", "", "", ""},
        {"irc://user@host:6697/chan", 1, "host", "6697", "#chan", "user"},
        {"irc://127.0.0.1:7000/#chan", 1, "127.0.0.1", "7000", "#chan", ""},
        {"irc://host/##two?key", 1, "host", "", "##two key", ""},
        {"irc://[::1]:7000/#chan", 1, "::1", "7000", "#chan", ""},
        {"irc://nick@[2001:db8::5]/chan", 1, "2001:db8::5", "", "#chan", "nick"},
        {"irc://[::1]:0", 1, "::1", "", "", ""},
        {"irc://::1/chan", 1, "::1", "", "#chan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Every output starts as "x", so each expectation also proves the function overwrites it,
        // even with "" when the part is missing or the result is 0.
        std::string server = "x", channel = "x", port = "x", user = "x";
        // The user is an optional out-pointer; the escape test passes nullptr.
        EXPECT_EQ(frame_parse_irc_link(c.link, server, channel, port, &user), c.result);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(user, c.user);
    }
}

// Web browsers hand links over escaped: "%23" stands for the "#" that would
// start a fragment, "%C3%A7" for a "ç". The channel part is read without its
// escapes, unless one of them would give a byte no channel name may hold
// (a line end, a blank, a comma that names a second channel) or the result
// is no whole UTF-8: then the part is kept as written.
TEST(IrcLink, EscapedChannelPartsAreReadAsBrowsersMeanThem)
{
    // "%25" decodes to a lone "%", while "%", "%4" and "%zz" are no escapes and stay as written.
    // "%C3" alone is an incomplete UTF-8 letter, so the whole part stays escaped.
    const struct {
        const char* link;
        const char* channel;
    } cases[] = {
        {"irc://host/%23kanal", "#kanal"},
        {"irc://host/%C3%A7ay?anahtar", "#çay anahtar"},
        {"irc://host/%c4%b0stanbul", "#İstanbul"},
        {"irc://host/%23%23iki?%C5%9Fifre", "##iki şifre"},
        {"irc://host/%26yerel", "#&yerel"},
        {"irc://host/a%0D%0AQUIT", "#a%0D%0AQUIT"},
        {"irc://host/a%2Cb", "#a%2Cb"},
        {"irc://host/a%20b", "#a%20b"},
        {"irc://host/a%00b", "#a%00b"},
        {"irc://host/%FF%FE", "#%FF%FE"},
        {"irc://host/%C3", "#%C3"},
        {"irc://host/y%zz", "#y%zz"},
        {"irc://host/y%4", "#y%4"},
        {"irc://host/%", "#%"},
        {"irc://host/%25", "#%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::string server, channel, port;
        // With nullptr for the user, the link is still split and the result is still 1.
        EXPECT_EQ(frame_parse_irc_link(c.link, server, channel, port, nullptr), 1);
        EXPECT_EQ(server, "host");
        EXPECT_EQ(channel, c.channel);
    }
}

// A 400-byte host is cut to exactly 256 bytes. The channel, counted with its "#", never passes
// 256.
TEST(IrcLink, LongPartsAreCutAtTheShortLength)
{
    std::string server, channel, port;
    std::string link = "irc://" + std::string(400, 'h') + ":6667/" + std::string(400, 'c');
    EXPECT_EQ(frame_parse_irc_link(link, server, channel, port, nullptr), 1);
    EXPECT_EQ(server.size(), 256u);
    EXPECT_LE(channel.size(), 256u);
    EXPECT_EQ(channel[0], '#');
    // Letters of two bytes are never cut in half: a part keeps the whole
    // letters that fit.
    std::string sh, ch;
    // "ş" and "ç" are two bytes each in UTF-8, so each string holds 600 bytes.
    for (int i = 0; i < 300; ++i) {
        sh += "ş";
        ch += "ç";
    }
    EXPECT_EQ(frame_parse_irc_link("irc://" + sh + ":6667/#" + ch, server, channel, port, nullptr), 1);
    // 256 bytes is an even count, so the server keeps exactly 128 whole letters.
    EXPECT_EQ(server, sh.substr(0, 256));
    // "#" plus 255 bytes would split the 128th letter, so only 254 bytes (127 letters) follow the
    // "#", giving 255 bytes in all.
    EXPECT_EQ(channel, "#" + ch.substr(0, 254));
}

// These cases show several rules. "-NoConnectX" still counts as -noconnect, so the flag is matched
// by prefix and without regard to case. A key given before any channel is dropped. A "-s" with no
// following word leaves the server empty. The nick and the part after the comma are each cut to
// their first word. -appStop, -hostCleanUp and -appStart without the launcher variables end the
// start with result 0 and set no_registry. Nothing after -appStop is read.
TEST_F(CommandLine, FlagsAndStartValuesAsATable)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int result;
        int no_connect;
        int no_registry;
        int launcher;
        const char* server;
        const char* channel;
        const char* nick;
        const char* anick;
    };
    const Case cases[] = {
        {"noconnect", {"-noconnect"}, 1, 1, 0, 0, "", "", "", ""},
        {"noconnect prefix", {"-NoConnectX"}, 1, 1, 0, 0, "", "", "", ""},
        {"noreg", {"-noreg"}, 1, 0, 1, 0, "", "", "", ""},
        {"nouninst and service ignored", {"-nouninst", "-service"}, 1, 0, 0, 0, "", "", "", ""},
        {"server glued", {"-sfoo"}, 1, 0, 0, 0, "foo", "", "", ""},
        {"server as next word", {"-s", "irc.example.net"}, 1, 0, 0, 0, "irc.example.net", "", "", ""},
        {"empty server", {"-s"}, 1, 0, 0, 0, "", "", "", ""},
        {"channel then key", {"-jchan", "-pkey"}, 1, 0, 0, 0, "", "chan key", "", ""},
        {"key before channel", {"-pkey", "-jchan"}, 1, 0, 0, 0, "", "chan", "", ""},
        {"nick and alternative", {"-nNick,Alt"}, 1, 0, 0, 0, "", "", "Nick", "Alt"},
        {"nick first word", {"-n  Nick more,  Alt x"}, 1, 0, 0, 0, "", "", "Nick", "Alt"},
        {"nick without alternative", {"-nNick,"}, 1, 0, 0, 0, "", "", "Nick", ""},
        {"unknown words", {"-zzz", "hello", "-"}, 1, 0, 0, 0, "", "", "", ""},
        {"appStop ends", {"-appStop", "-noconnect"}, 0, 0, 1, 2, "", "", "", ""},
        {"hostCleanUp ends", {"-hostCleanUp"}, 0, 0, 1, 4, "", "", "", ""},
        {"appStart without launcher", {"-appStart"}, 0, 0, 1, 1, "", "", "", ""},
        {"server cut", {"-s" + std::string(300, 's')}, 1, 0, 0, 0, nullptr, "", "", ""},
        // A control character ends a word: a line break would send a line
        // of its own where the value goes to the server.
        {"line break in the channel", {"-j#deneme\r\nPRIVMSG eş :x"}, 1, 0, 0, 0, "", "#deneme", "", ""},
        {"line break in the key", {"-j#a", "-pkey\nQUIT"}, 1, 0, 0, 0, "", "#a key", "", ""},
        {"line break in the next word", {"-j", "#çay\nQUIT"}, 1, 0, 0, 0, "", "#çay", "", ""},
        {"line break in the nick", {"-nNick\nQUIT :x,Alt"}, 1, 0, 0, 0, "", "", "Nick", ""},
        {"tab in the server", {"-sirc.example\tQUIT"}, 1, 0, 0, 0, "irc.example", "", "", ""},
        {"a word that starts with a line break", {"-j\n#x"}, 1, 0, 0, 0, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdlineResult r = parse(c.args);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.no_connect, c.no_connect);
        EXPECT_EQ(r.no_registry, c.no_registry);
        EXPECT_EQ(r.launcher_mode, c.launcher);
        // A null server marks the long case: 300 's' letters are cut to the 256-byte short length
        // also used for links.
        if (c.server)
            EXPECT_EQ(r.server, c.server);
        else
            EXPECT_EQ(r.server, std::string(256, 's'));
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.nick, c.nick);
        EXPECT_EQ(r.anick, c.anick);
        // No case here holds an irc: link, so nothing is offered and nothing is handed over.
        EXPECT_EQ(r.handed_over, 0);
        EXPECT_TRUE(instance->offered.empty());
    }
}

// SetUp clears both variables. With only U3_HOST_EXEC_PATH set, -appStart still gives 0. With both
// set, it gives 1, launcher mode 1 and no_registry. -appStop gives 0 either way.
TEST_F(CommandLine, AppStartNeedsBothLauncherVariablesAndAppStopEndsAnyway)
{
    ::setenv("U3_HOST_EXEC_PATH", "/media/x", 1);
    EXPECT_EQ(parse({"-appStart"}).result, 0);
    ::setenv("U3_APP_DATA_PATH", "/media/y", 1);
    CmdlineResult r = parse({"-appStart"});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.launcher_mode, 1);
    EXPECT_EQ(r.no_registry, 1);
    EXPECT_EQ(parse({"-appStop"}).result, 0);
}

// -portable sets no_registry and clears both to-user flags, while settings_dir stays as start gave
// it.
TEST_F(CommandLine, PortableKeepsTheSettingsWhereTheyAre)
{
    CmdlineResult r = parse({"-portable"});
    EXPECT_EQ(r.no_registry, 1);
    EXPECT_EQ(r.settings_to_user_dir, 0);
    EXPECT_EQ(r.ini_to_user_dir, 0);
    EXPECT_EQ(r.settings_dir, start.settings_dir);
}

// accepts = 1 makes the peer take the link. Result 0 with handed_over 1 ends this start. The
// "-jother" after the link is never read, so the channel is the one from the link.
TEST_F(CommandLine, IrcLinkIsOfferedToTheRunningInstance)
{
    instance->accepts = 1;
    CmdlineResult r = parse({"-noconnect", "irc://nick@server:6667/chan?key", "-jother"});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.handed_over, 1);
    ASSERT_EQ(instance->offered.size(), 1u);
    EXPECT_EQ(instance->offered[0], "irc://nick@server:6667/chan?key");
    // Parsing stopped at the link.
    EXPECT_EQ(r.channel, "#chan key");
}

// With accepts as SetUp left it, the peer records the offer but does not take it. This start then
// keeps the link and its parts, whether the link stands alone or follows -s. A bare "irc:" is
// still offered, but it yields no server.
TEST_F(CommandLine, IrcLinkNobodyTakesIsKeptForThisStart)
{
    struct Case {
        std::vector<std::string> args;
        const char* link;
        const char* server;
        const char* port;
        const char* channel;
    };
    const Case cases[] = {
        {{"irc://nick@server:6667/chan?key"}, "irc://nick@server:6667/chan?key", "server", "6667", "#chan key"},
        {{"-sirc://host:7000"}, "irc://host:7000", "host", "7000", ""},
        {{"-s", "irc://host/room"}, "irc://host/room", "host", "", "#room"},
        {{"irc:"}, "irc:", "", "", ""},
        // An argument holding a blank or a line break gives its first word.
        {{"irc://host/#a9 X"}, "irc://host/#a9", "host", "", "#a9"},
        {{"irc://host:7000/#a9\rX"}, "irc://host:7000/#a9", "host", "7000", "#a9"},
        {{"irc://host/#a9\nX Y"}, "irc://host/#a9", "host", "", "#a9"},
        {{"-sirc://host/b\tX"}, "irc://host/b", "host", "", "#b"},
        {{"irc://host/#a9 "}, "irc://host/#a9", "host", "", "#a9"},
        // An IPv6 address stands in brackets before its port.
        {{"irc://[::1]:7000/#altı"}, "irc://[::1]:7000/#altı", "::1", "7000", "#altı"},
        {{"-sirc://[2001:db8::5]"}, "irc://[2001:db8::5]", "2001:db8::5", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The list is cleared for each case so the size check counts only this parse's offer.
        instance->offered.clear();
        CmdlineResult r = parse(c.args);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.handed_over, 0);
        ASSERT_EQ(instance->offered.size(), 1u);
        EXPECT_EQ(instance->offered[0], c.link);
        EXPECT_EQ(r.link, c.link);
        EXPECT_EQ(r.server, c.server);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.channel, c.channel);
    }
}

// A link whose server or port no connection can take is no link: nobody is
// offered it and this start keeps no server from it.
TEST_F(CommandLine, ALinkWithAServerOrPortNoLinkCanTakeIsNotTaken)
{
    // Ports 70000 and 99999 are above 65535, "7x" and "7z" hold letters, and "-m" starts with a
    // dash. frame_parse_irc_link alone accepts "host:abc" with an empty port, so these checks
    // belong to the command-line path.
    const char* links[] = {"irc://host:70000/#a", "irc://host:7x/#a", "irc://-m/#a", "irc://[::1]:99999/#a",
                           "irc://[::1]:7z"};
    for (const char* link : links) {
        SCOPED_TRACE(link);
        instance->offered.clear();
        CmdlineResult r = parse({link});
        EXPECT_TRUE(instance->offered.empty());
        EXPECT_EQ(r.handed_over, 0);
        EXPECT_EQ(r.link, "");
        EXPECT_EQ(r.server, "");
    }
}

TEST_F(CommandLine, LinkIsCutAtTheMediumLength)
{
    // A link of 6 + 2000 bytes is cut to exactly 1024 bytes.
    CmdlineResult r = parse({"irc://" + std::string(2000, 'a')});
    EXPECT_EQ(r.link.size(), 1024u);
    // A link of Turkish letters keeps the whole letters that fit.
    std::string letters;
    for (int i = 0; i < 1500; ++i)
        letters += "ç";
    const std::string head = "irc://127.0.0.1:6667/#x";  // 23 bytes
    r = parse({head + letters});
    // 23 + 1000 = 1023 bytes. Taking 1024 would split a two-byte letter, so 500 letters remain.
    EXPECT_EQ(r.link, head + letters.substr(0, 1000));
    // "#x" plus 254 bytes is exactly 256 bytes, and every letter is whole.
    EXPECT_EQ(r.channel, "#x" + letters.substr(0, 254));
}

TEST_F(CommandLine, SettingsFolderIsMadeAndTaken)
{
    const std::string folder = (root / "chosen").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected_dir;
    };
    // The cases cover a glued value and a value in the next word. Repeated trailing slashes fold
    // to one. A relative name is placed under start.settings_dir, with its backslash turned into
    // "/". A quoted value may hold a blank.
    const Case cases[] = {
        {"glued", {"-r" + folder}, folder + "/"},
        {"next word", {"-r", folder + "///"}, folder + "/"},
        {"relative with backslash", {"-rsub\\"}, start.settings_dir + "sub/"},
        {"quoted with blank", {"-r\"" + folder + " two\"", "-noconnect"}, folder + " two/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdlineResult r = parse(c.args);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.settings_dir, c.expected_dir);
        EXPECT_EQ(r.main_ini_path, c.expected_dir + "kest.ini");
        // The chosen folder is created, and choosing it clears both to-user flags.
        EXPECT_TRUE(fs::is_directory(c.expected_dir));
        EXPECT_EQ(r.settings_to_user_dir, 0);
        EXPECT_EQ(r.ini_to_user_dir, 0);
    }
    // Parsing went on after the closing quote.
    EXPECT_EQ(parse({"-r\"" + folder + " two\"", "-noconnect"}).no_connect, 1);
}

TEST_F(CommandLine, SettingsFolderThatCannotBeMadeChangesNothing)
{
    // A regular file named "afile" means "afile/below" can never be made as a folder.
    std::ofstream(root / "afile") << "x";
    // When the folder cannot be made, the settings folder, the ini path and both to-user flags all
    // keep their start values.
    CmdlineResult r = parse({"-r" + (root / "afile" / "below").string()});
    EXPECT_EQ(r.settings_dir, start.settings_dir);
    EXPECT_EQ(r.main_ini_path, start.main_ini_path);
    EXPECT_EQ(r.settings_to_user_dir, 1);
    EXPECT_EQ(r.ini_to_user_dir, 1);
}

TEST_F(CommandLine, EmptySettingsFolderKeepsTheSettingsInPlace)
{
    // An empty quoted folder keeps settings_dir but clears both to-user flags, as -portable does.
    CmdlineResult r = parse({"-r\"\""});
    EXPECT_EQ(r.settings_dir, start.settings_dir);
    EXPECT_EQ(r.settings_to_user_dir, 0);
    EXPECT_EQ(r.ini_to_user_dir, 0);
}

// Only a name ending in ".ini" is taken, in any case ("my.INI" counts). A bare argument ending in
// ".ini" acts as -i, and a relative name goes to user_settings_dir. A rejected, extension-only or
// empty name leaves main_ini_path and ini_to_user_dir at their start values.
TEST_F(CommandLine, SettingsFileOnlyWithIniExtension)
{
    const std::string abs = (root / "other" / "my.INI").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
        int ini_to_user;
    };
    const Case cases[] = {
        {"absolute, folder made", {"-i" + abs}, abs, 0},
        {"bare ini name", {abs}, abs, 0},
        {"relative goes to the user folder", {"-imine.ini"}, start.user_settings_dir + "mine.ini", 0},
        {"not ini", {"-i" + (root / "x.txt").string()}, start.main_ini_path, 1},
        {"only an extension", {"-i" + (root / ".ini").string()}, start.main_ini_path, 1},
        {"empty", {"-i"}, start.main_ini_path, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdlineResult r = parse(c.args);
        EXPECT_EQ(r.main_ini_path, c.expected);
        EXPECT_EQ(r.ini_to_user_dir, c.ini_to_user);
        EXPECT_EQ(r.settings_dir, start.settings_dir);
    }
}

TEST_F(CommandLine, RelativeSettingsFileStaysInTheSettingsFolderWithoutUserFolder)
{
    // With settings_to_user_dir off, a relative ini name resolves against settings_dir instead of
    // the user folder.
    start.settings_to_user_dir = 0;
    CmdlineResult r = parse({"-imine.ini"});
    EXPECT_EQ(r.main_ini_path, start.settings_dir + "mine.ini");
}

TEST_F(CommandLine, ApplyStoresTheStartGlobals)
{
    CmdlineResult r = parse({"-noconnect", "-sserver", "-jchan", "-pkey", "-nme,alt", "-noreg"});
    // cmdline_apply copies the parsed flags and start values into the globals read below.
    cmdline_apply(r);
    EXPECT_EQ(cmdline_no_connect, 1);
    EXPECT_EQ(cmdline_no_registry, 1);
    EXPECT_EQ(start_server, "server");
    EXPECT_EQ(start_channel, "chan key");
    EXPECT_EQ(start_nick, "me");
    EXPECT_EQ(start_anick, "alt");
    // Applying an empty parse sets the flag back to 0 and the server back to "", so apply
    // overwrites the globals rather than only setting them.
    cmdline_apply(parse({}));
    EXPECT_EQ(cmdline_no_connect, 0);
    EXPECT_EQ(start_server, "");
}
