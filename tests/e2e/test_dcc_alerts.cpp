// DCC events heard and spoken: two instances of the program chat and send a
// file to each other through a private IRC server while a PulseAudio daemon
// with a null sink plays their event sounds (a script notes each wave that
// played to its end) and espeak-ng speaks their events (a small wrapper in
// front of it notes the text it was given and writes the speech to a wave
// file). A raw socket takes a file and hangs up early: the failure sound and
// sentence follow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "media/media_files.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSender = "kestbot";
const char* const kTaker = "taker";
// Commands from #ctl, and every wave that played to its end.
const char* const kScript =
    "on *:TEXT:run *:#ctl:if ($nick == ctl) if ($2 == $me) $3-\n"
    "on *:WAVEEND:write sounds.txt $nopath($filename)\n";

// The full path of a program on PATH; empty when none.
std::string program_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "/usr/bin:/bin";
    std::size_t i = 0;
    while (i <= all.size()) {
        std::size_t e = all.find(':', i);
        if (e == std::string::npos)
            e = all.size();
        const fs::path p = fs::path(all.substr(i, e - i)) / program;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
        i = e + 1;
    }
    return std::string();
}

bool in_channel(Peer& peer, const std::string& who, const std::string& channel, int ms = kWaitMs)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    const std::regex re("(^| )[~&@%+]*" + channel + "( |$)");
    while (Clock::now() < end) {
        peer.send_line("WHOIS " + who);
        IrcLine l;
        while (peer.wait_for("^:\\S+ (319|318|401) " + peer.nick + " ", 3000, &l) && l.command == "319")
            if (!l.params.empty() && std::regex_search(l.params.back(), re))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The lines of a file, waiting until it holds at least `n` (bounded).
std::vector<std::string> lines_of(const fs::path& p, std::size_t n, int ms = kWaitMs)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<std::string> out;
    for (;;) {
        out.clear();
        const std::string all = read_file(p);
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t nl = all.find('\n', at);
            if (nl == std::string::npos)
                nl = all.size();
            std::string line = all.substr(at, nl - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                out.push_back(line);
            at = nl + 1;
        }
        if (out.size() >= n || Clock::now() >= end)
            return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A PulseAudio daemon with a null sink, for the programs this test starts.
class NullSink {
public:
    bool start()
    {
        if (program_path("pulseaudio").empty())
            return false;
        const std::string rt = dir_.path().string();
        socket_ = rt + "/native";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", (rt + "/pulse").c_str(), 1);
            ::setenv("HOME", rt.c_str(), 1);
            const std::string proto = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "-L", "module-null-sink sink_name=kestnull", "-L", proto.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !fs::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(socket_);
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~NullSink() { stop(); }
    std::string server() const { return "unix:" + socket_; }

private:
    TempDir dir_{"nullsink"};
    std::string socket_;
    pid_t pid_ = -1;
};

// Sets an environment variable for the programs started meanwhile.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

struct DccAlertsE2e : ::testing::Test {
    void SetUp() override
    {
        if (!server_available())
            GTEST_SKIP() << "the IRC server program " << kServerBinary << " is not installed";
        espeak_ = program_path("espeak-ng");
        if (espeak_.empty())
            GTEST_SKIP() << "espeak-ng is not installed";
        ASSERT_TRUE(sink.start()) << "pulseaudio did not start";
        // The synthesizer the programs find first notes its text and speaks
        // into a wave file beside it.
        const fs::path wrapper = bin.path() / "espeak-ng";
        ASSERT_TRUE(write_file(wrapper, "#!/bin/sh\n"
                                        "for a; do last=$a; done\n"
                                        "printf '%s\\n' \"$last\" >> \"$XDG_RUNTIME_DIR/spoken.txt\"\n"
                                        "exec '" + espeak_ + "' -w \"$XDG_RUNTIME_DIR/speech.wav\" \"$@\"\n"));
        fs::permissions(wrapper, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        path_.emplace_back(new EnvGuard("PATH", bin.path().string() + ":" + (path ? path : "/usr/bin:/bin")));
        path_.emplace_back(new EnvGuard("PULSE_SERVER", sink.server()));
        ASSERT_TRUE(server.start()) << server.log();
        ASSERT_TRUE(ctl.login(server.port(), "ctl")) << joined(ctl.history());
        ASSERT_TRUE(peer.login(server.port(), "peer")) << joined(peer.history());
    }
    void TearDown() override
    {
        sender.stop(3000);
        taker.stop(3000);
        server.stop();
        path_.clear();
        sink.stop();
    }
    // An instance that accepts chats and files at once and speaks only the
    // DCC events (send/get and chat of the other events).
    void start_kest(KestProgram& k, const std::string& nick, const std::vector<std::pair<std::string, std::string>>& waves)
    {
        k.use_server(server.port());
        k.set("options", "n0", option_line({{0, 1}, {14, 1}, {17, 1}}));
        k.set("agent", "enable", "1");
        k.set("agent", "lang", "0x0409");
        k.set("agent", "channel", "0,0,0,0,0,0,0,0,0");
        k.set("agent", "private", "0,0,0,0");
        k.set("agent", "other", "0,0,0,1,1,0,0,0");
        for (const auto& [key, file] : waves) {
            const fs::path wave = k.settings() / file;
            ASSERT_TRUE(write_file(wave, media_test::wave_bytes(22050, 150)));
            k.set("waves", key, wave.string());
        }
        k.log_status();
        k.add_script("run.kst", kScript);
        ASSERT_TRUE(k.start({"-n", nick, "-j", "#ctl"}));
        ASSERT_TRUE(in_channel(ctl, nick, "#ctl")) << k.output() << k.status_log();
        if (!ctl_joined) {
            ASSERT_TRUE(ctl.join("#ctl"));
            ctl_joined = true;
        }
    }
    void run(const std::string& nick, const std::string& command)
    {
        ctl.send_line("PRIVMSG #ctl :run " + nick + " " + command);
    }
    static std::vector<std::string> spoken(const KestProgram& k, std::size_t n)
    {
        return lines_of(k.runtime_dir() / "spoken.txt", n);
    }
    static std::vector<std::string> sounds(const KestProgram& k, std::size_t n)
    {
        return lines_of(k.settings() / "sounds.txt", n);
    }

    std::string espeak_;
    NullSink sink;
    TempDir bin{"speakbin"};
    std::vector<std::unique_ptr<EnvGuard>> path_;
    IrcServer server;
    Peer ctl;
    Peer peer;
    bool ctl_joined = false;
    KestProgram sender;
    KestProgram taker;
};

}  // namespace

TEST_F(DccAlertsE2e, ChatAndSendBetweenTwoInstancesAreHeardAndSpoken)
{
    // The sender hears a chat open, a finished send and a failed one; the
    // taker hears only an offer (its own finished get has no sound set).
    ASSERT_NO_FATAL_FAILURE(
        start_kest(sender, kSender, {{"chat", "chat_open.wav"}, {"dccok", "sent.wav"}, {"dccfail", "lost.wav"}}));
    ASSERT_NO_FATAL_FAILURE(start_kest(taker, kTaker, {{"send", "offered.wav"}}));

    // A file from one to the other.
    TempDir files("alertfiles");
    const std::string bytes(50000, 'k');
    ASSERT_TRUE(write_file(files.path() / "notes.txt", bytes));
    run(kSender, "dcc send -n taker " + (files.path() / "notes.txt").string());
    ASSERT_TRUE(wait_for_file_text(taker.settings() / "downloads" / "notes.txt", bytes)) << taker.status_log();
    const std::vector<std::string> sender_said = {"taker kişisine notes.txt dosyası gönderiliyor",
                                                  "taker kişisine notes.txt dosyası gönderildi"};
    EXPECT_EQ(spoken(sender, 2), sender_said);
    const std::vector<std::string> taker_said = {"kestbot size notes.txt dosyasını gönderiyor",
                                                 "kestbot kişisinden notes.txt dosyası alınıyor",
                                                 "kestbot kişisinden notes.txt dosyası alındı"};
    EXPECT_EQ(spoken(taker, 3), taker_said);
    EXPECT_EQ(sounds(sender, 1), std::vector<std::string>{"sent.wav"});
    EXPECT_EQ(sounds(taker, 1), std::vector<std::string>{"offered.wav"});
    // The synthesizer really spoke: more than a wave header.
    EXPECT_GT(fs::file_size(taker.runtime_dir() / "speech.wav"), 1000u);

    // A chat: asked for, opened, a line and an action.
    run(kSender, "dcc chat taker");
    const std::vector<std::string> chat_open = {"kestbot sizinle dcc sohbeti istiyor", "kestbot ile dcc sohbeti başladı"};
    std::vector<std::string> heard = spoken(taker, taker_said.size() + 2);
    ASSERT_EQ(heard.size(), taker_said.size() + 2) << taker.status_log();
    EXPECT_EQ(std::vector<std::string>(heard.begin() + 3, heard.end()), chat_open);
    EXPECT_EQ(spoken(sender, 3).back(), "taker ile dcc sohbeti başladı");
    EXPECT_EQ(sounds(sender, 2), (std::vector<std::string>{"sent.wav", "chat_open.wav"}));
    run(kSender, "msg =taker Hello There");
    run(kSender, "describe =taker waves");
    heard = spoken(taker, taker_said.size() + 4);
    ASSERT_EQ(heard.size(), taker_said.size() + 4);
    EXPECT_EQ(heard[5], "kestbot: hello there");
    EXPECT_EQ(heard[6], "kestbot waves");
    // The taker's own lines are not spoken back to it.
    run(kTaker, "msg =kestbot from the taker");
    EXPECT_EQ(spoken(sender, 4).back(), "taker: from the taker");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(spoken(taker, 0).size(), taker_said.size() + 4);

    // A send to a raw socket that hangs up before it has everything.
    run(kSender, "dcc send -n peer " + (files.path() / "notes.txt").string());
    IrcLine l;
    ASSERT_TRUE(peer.wait_for(std::string("^:") + kSender + "!\\S+ PRIVMSG peer :\x01" "DCC SEND ", kWaitMs, &l));
    std::smatch m;
    const std::string offer = l.params.back();
    ASSERT_TRUE(std::regex_search(offer, m, std::regex("DCC SEND \\S+ \\d+ (\\d+) \\d+")));
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(m[1].str())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        pollfd p{s, POLLIN, 0};
        ::poll(&p, 1, kWaitMs);
        ::close(s);
    }
    EXPECT_EQ(spoken(sender, 6).back(), "peer kişisine notes.txt dosyası gönderilemedi");
    EXPECT_EQ(sounds(sender, 3).back(), "lost.wav");

    // The sender goes away: the taker's chat ends and is spoken as closed.
    sender.stop(3000);
    heard = spoken(taker, taker_said.size() + 5);
    ASSERT_EQ(heard.size(), taker_said.size() + 5);
    EXPECT_EQ(heard.back(), "kestbot ile dcc sohbeti kapandı");
}
