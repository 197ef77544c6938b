// Whole-program tests of the logs. Two servers' status windows share
// "status.log" while neither network is known; once the second server
// names its network, its window goes on in a file of its own and the first
// server's log stays whole. A flood into a size-limited log keeps the file
// within its limit while the program runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/harness.h"

using namespace e2e;

namespace {

const char* const kMe = "kestshared";
const char* const kChan = "#ortak";

// Runs the command of a "run" line said in a channel.
const char* const kRunScript = "on *:TEXT:run *:#:$2-\n";

// The files under a folder, for a failure's message.
std::string listing(const fs::path& dir)
{
    std::string out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        out += e.path().string() + "\n";
    return out;
}

// Waits for the registration and welcomes it with no network named.
bool log_on_without_network(LineSocket& link)
{
    std::string line;
    bool nick = false, user = false;
    while ((!nick || !user) && link.read_line(line, kWaitMs)) {
        nick = nick || line.rfind("NICK ", 0) == 0;
        user = user || line.rfind("USER ", 0) == 0;
    }
    if (!nick || !user)
        return false;
    const std::string me = std::string(" ") + kMe + " ";
    link.send_line(":first.test 001" + me + ":Welcome");
    link.send_line(":first.test 376" + me + ":End of MOTD command");
    return true;
}

TEST(SharedLogsE2e, TheFirstServersLogStaysWhenTheSecondOnesNetworkBecomesKnown)
{
    // The first server names no network; the second one does ("FakeNet").
    ScriptedServer first;
    ASSERT_TRUE(first.ok());
    ScriptedServer second;
    ASSERT_TRUE(second.ok());
    KestProgram kest;
    kest.use_server(first.port());
    kest.set("kest", "host", "127.0.0.1:" + std::to_string(first.port()));  // no group: no network
    kest.add_script("run.kst", kRunScript);
    kest.log_status();
    ASSERT_TRUE(kest.start({"-n", kMe}));
    LineSocket link;
    ASSERT_TRUE(first.accept_link(link)) << kest.output();
    ASSERT_TRUE(log_on_without_network(link)) << joined(link.history());
    const std::string me = std::string(" ") + kMe + " ";
    link.send_line(":first.test 372" + me + ":- ilk sunucudan önce");

    const fs::path logs = kest.settings() / "logs";
    const fs::path shared = logs / "status.log";
    ASSERT_TRUE(wait_for_file_text(shared, "ilk sunucudan önce")) << listing(kest.settings()) << kest.output();

    link.send_line(std::string(":") + kMe + "!u@h JOIN :" + kChan);
    link.send_line(std::string(":peer!u@h PRIVMSG ") + kChan + " :run server -m 127.0.0.1:" +
                   std::to_string(second.port()));
    LineSocket other;
    ASSERT_TRUE(second.accept_link(other)) << kest.output();
    ASSERT_EQ(ScriptedServer::welcome(other), kMe);
    // Once logged on, the second window leaves the shared file for its own.
    const fs::path own = logs / "status.FakeNet.log";
    ASSERT_TRUE(wait_for_file_text(own, "Ident Oturumu:")) << listing(kest.settings()) << read_file(shared);
    other.send_line(":fake.e2e.test NOTICE" + me + ":ikinci sunucudan");
    ASSERT_TRUE(wait_for_file_text(own, "ikinci sunucudan")) << read_file(own) << "====\n" << read_file(shared);

    link.send_line(":first.test 372" + me + ":- ilk sunucudan sonra");
    ASSERT_TRUE(wait_for_file_text(shared, "ilk sunucudan sonra")) << listing(kest.settings()) << kest.output();
    const std::string first_log = read_file(shared);
    EXPECT_NE(first_log.find("ilk sunucudan önce"), std::string::npos) << first_log;
    EXPECT_EQ(first_log.find("ikinci sunucudan"), std::string::npos) << first_log;
    const std::string second_log = read_file(own);
    EXPECT_EQ(second_log.find("ilk sunucudan"), std::string::npos) << second_log;
    kest.stop();
}

// With the size limit on, a flood of server lines into the status window
// leaves its log within the limit while the program runs, the newest line
// kept.
TEST(SharedLogsE2e, AFloodKeepsALimitedLogWithinItsLimit)
{
    ScriptedServer first;
    ASSERT_TRUE(first.ok());
    KestProgram kest;
    kest.use_server(first.port());
    kest.set("kest", "host", "127.0.0.1:" + std::to_string(first.port()));
    kest.set("options", "n6", option_line({{21, 1}, {22, 100}}));  // limit on, 100 KB (the least)
    kest.log_status();
    ASSERT_TRUE(kest.start({"-n", kMe}));
    LineSocket link;
    ASSERT_TRUE(first.accept_link(link)) << kest.output();
    ASSERT_TRUE(log_on_without_network(link)) << joined(link.history());
    const std::string me = std::string(" ") + kMe + " ";
    for (int i = 0; i < 2500; ++i)
        link.send_line(":first.test 372" + me + ":- sel satırı " + std::to_string(i) + " " + std::string(60, 'x'));
    link.send_line(":first.test 372" + me + ":- son satır");

    // The log holds the newest line and keeps to the limit (it is trimmed
    // as soon as the lines are written; a read may fall between the two).
    const fs::path log = kest.settings() / "logs" / "status.log";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    std::string text;
    while (std::chrono::steady_clock::now() < end) {
        text = read_file(log);
        if (text.find("son satır") != std::string::npos && text.size() <= 100000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(text.find("son satır"), std::string::npos) << listing(kest.settings());
    EXPECT_LE(text.size(), 100000u) << text.substr(0, 200);
    kest.stop();
}

}  // namespace
