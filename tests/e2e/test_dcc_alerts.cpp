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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/net_support.h"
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
    void start_kest(KestProgram& k, const std::string& nick, const std::vector<std::pair<std::string, std::string>>& waves,
                    const std::function<void(KestProgram&)>& prepare = nullptr)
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
        if (prepare)
            prepare(k);
        k.log_status();
        k.add_script("run.kst", kScript);
        ASSERT_TRUE(k.start({"-n", nick, "-j", "#ctl"}));
        ASSERT_TRUE(wait_nick_in_channel(ctl, nick, "#ctl", true)) << k.output() << k.status_log();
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
    static std::vector<std::string> sounds(const KestProgram& k, std::size_t n, int ms = kWaitMs)
    {
        return lines_of(k.settings() / "sounds.txt", n, ms);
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

// Waits until the program's status log holds the text.
bool status_says(const KestProgram& k, const std::string& text, int ms = kWaitMs)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (k.status_log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(DccAlertsE2e, SoundRequestsAreAnsweredWithAQuietSendFromTheSoundFolderOnly)
{
    // The sender serves sound requests from its sounds folder; a finished
    // send it starts on its own plays no sound and is not spoken as ended.
    TempDir outside("soundoutside");
    ASSERT_TRUE(write_file(outside.path() / "secret.wav", media_test::wave_bytes(8000, 50)));
    std::map<std::string, std::string> sounds_made;
    ASSERT_NO_FATAL_FAILURE(start_kest(sender, kSender, {{"dccok", "sent.wav"}}, [&](KestProgram& k) {
        const fs::path folder = k.settings() / "sounds";
        fs::create_directories(folder / "sub");
        const char* const names[] = {"ding.wav", "with blank.wav", "sub/deep.wav", "a.wav", "b.wav", "c.wav"};
        unsigned rate = 8000;
        for (const char* name : names) {
            sounds_made[name] = media_test::wave_bytes(rate += 1000, 40);
            ASSERT_TRUE(write_file(folder / name, sounds_made[name]));
        }
        ASSERT_TRUE(write_file(folder / "notes.txt", "not a sound"));
        k.set("dirs", "waves", folder.string());
        k.set("options", "n3", option_line({{18, 1}}));
        k.set("options", "n1", option_line({{19, 1}}));
        k.add_script("query.kst", "alias querystate write $1 Q $query(peer) E\n");
    }));
    ASSERT_NO_FATAL_FAILURE(start_kest(taker, kTaker, {}));

    // Asked in the channel by the other instance: the file arrives whole.
    run(kTaker, "msg #ctl !KESTBOT ding");
    // A received sound goes to the taker's sounds folder by the file-type rules.
    ASSERT_TRUE(wait_for_file_text(taker.settings() / "sounds" / "ding.wav", sounds_made["ding.wav"]))
        << sender.status_log() << taker.status_log();
    EXPECT_TRUE(status_says(sender, "[taker GET] ding.wav")) << sender.status_log();
    // Nothing is heard for its end, nothing said of it.
    EXPECT_TRUE(sounds(sender, 1, 800).empty());
    // A send the user started is heard and spoken at its end.
    TempDir files("soundfiles");
    ASSERT_TRUE(write_file(files.path() / "notes.txt", std::string(3000, 'n')));
    run(kSender, "dcc send -n taker " + (files.path() / "notes.txt").string());
    ASSERT_TRUE(wait_for_file_text(taker.settings() / "downloads" / "notes.txt", std::string(3000, 'n')));
    EXPECT_EQ(sounds(sender, 1), std::vector<std::string>{"sent.wav"});
    const std::vector<std::string> said = spoken(sender, 2);
    EXPECT_EQ(said.back(), "taker kişisine notes.txt dosyası gönderildi");
    for (const std::string& line : said)
        EXPECT_EQ(line.find("ding.wav dosyası gönderildi"), std::string::npos) << line;

    // Private requests from a raw client, which never takes the files: a
    // refused request prints its request line and offers nothing.
    struct Case {
        const char* text;
        const char* shown;  // the request line's file; null when not addressed to the program
    } cases[] = {
        {"!kestbot missing", "missing.wav"},
        {"!kestbot ../secret.wav", "secret.wav"},
        {"!kestbot \"../secret\"", "secret"},
        {"!kestbot notes.txt", "notes.txt"},
        {"!kestbot sub/deep.wav", "deep.wav"},
        {"!kestbot *.wav", "*.wav"},
        {"!kestbot ding", "ding.wav"},
        {"!kestbot ding", "ding.wav"},              // the same file is being sent: refused
        {"!kestbot \"with blank\" trailing", "with blank.wav"},
        {"!kestbot deep", "deep.wav"},              // found in a subfolder
        {"!kestbot a", "a.wav"},
        {"!kestbot b", "b.wav"},
        {"!kestbot c", "c.wav"},                    // a sixth sound send to one nick: refused
    };
    const std::string secret = (outside.path() / "secret.wav").string();
    peer.send_line("PRIVMSG kestbot :!kestbot " + secret);
    for (const Case& c : cases)
        peer.send_line(std::string("PRIVMSG kestbot :") + c.text);
    ASSERT_TRUE(status_says(sender, "[peer GET] c.wav")) << sender.status_log();
    // Taken requests, served or refused, opened no query.
    run(kSender, "querystate before.txt");
    EXPECT_EQ(lines_of(sender.settings() / "before.txt", 1), std::vector<std::string>{"Q E"});
    // The offers came in the order asked, one per file served.
    std::vector<std::string> offered;
    IrcLine l;
    // Blanks in an offered name go as underscores by default.
    const std::vector<std::string> want = {"ding.wav", "with_blank.wav", "deep.wav", "a.wav", "b.wav"};
    while (offered.size() < want.size() &&
           peer.wait_for(std::string("^:") + kSender + "!\\S+ PRIVMSG peer :\x01" "DCC SEND ", kWaitMs, &l)) {
        std::smatch m;
        const std::string text = l.params.back();
        if (std::regex_search(text, m, std::regex("DCC SEND (\"[^\"]*\"|\\S+) ")))
            offered.push_back(m[1].str());
    }
    EXPECT_EQ(offered, want) << sender.status_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(peer.wait_for(std::string("^:") + kSender + "!\\S+ PRIVMSG peer :\x01" "DCC SEND ", 300))
        << joined(peer.history());
    // Each request addressed to the program printed its request line.
    const std::string log = sender.status_log();
    for (const Case& c : cases) {
        if (!c.shown)
            continue;
        EXPECT_NE(log.find(std::string("[peer GET] ") + c.shown), std::string::npos) << c.text;
    }
    EXPECT_NE(log.find("[peer GET] secret.wav"), std::string::npos);
    // Texts that are no request to the program go on as private text: the
    // query opens, and nothing is printed as a request.
    for (const char* text : {"!kestbot  ding", "!kestbot", "!other ding", "!kestbotx ding"})
        peer.send_line(std::string("PRIVMSG kestbot :") + text);
    bool query_open = false;
    for (int i = 0; i < 25 && !query_open; ++i) {
        const std::string file = "query" + std::to_string(i) + ".txt";
        run(kSender, "querystate " + file);
        const std::vector<std::string> got = lines_of(sender.settings() / file, 1, 1000);
        query_open = !got.empty() && got[0] == "Q peer E";
    }
    EXPECT_TRUE(query_open);
    EXPECT_EQ(sender.status_log().find("[peer GET] ding.wav", log.rfind("[peer GET] c.wav")), std::string::npos)
        << sender.status_log();
}

TEST_F(DccAlertsE2e, SoundRequestsInADccChatAreServedFromTheChat)
{
    // The other instance asks over a DCC chat: the file comes from the sound
    // folder only, while sound requests are on, and the request prints no
    // request line in the status window.
    TempDir outside("chatsoundoutside");
    ASSERT_TRUE(write_file(outside.path() / "secret.wav", media_test::wave_bytes(8000, 50)));
    std::map<std::string, std::string> sounds_made;
    ASSERT_NO_FATAL_FAILURE(start_kest(sender, kSender, {}, [&](KestProgram& k) {
        const fs::path folder = k.settings() / "sounds";
        fs::create_directories(folder / "sub");
        unsigned rate = 8000;
        for (const char* name : {"ding.wav", "sub/deep.wav", "a.wav"}) {
            sounds_made[name] = media_test::wave_bytes(rate += 1000, 40);
            ASSERT_TRUE(write_file(folder / name, sounds_made[name]));
        }
        ASSERT_TRUE(write_file(folder / "notes.txt", "not a sound"));
        k.set("dirs", "waves", folder.string());
        k.set("options", "n3", option_line({{18, 1}}));
        k.set("options", "n1", option_line({{19, 1}}));
        // Each chat line is noted once it was handled (requests included).
        k.add_script("chatlog.kst", "on *:CHAT:*:write chatlines.txt $1-\n");
    }));
    ASSERT_NO_FATAL_FAILURE(start_kest(taker, kTaker, {}));

    // The chat, open on both sides (each speaks its opening).
    run(kSender, "dcc chat taker");
    auto heard = [](const KestProgram& k, const std::string& line) {
        for (int i = 0; i < 50; ++i) {
            const std::vector<std::string> said = spoken(k, 0);
            if (std::find(said.begin(), said.end(), line) != said.end())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(heard(sender, "taker ile dcc sohbeti başladı")) << sender.status_log();
    ASSERT_TRUE(heard(taker, "kestbot ile dcc sohbeti başladı")) << taker.status_log();

    // Each switch of the requests is known to have happened once the
    // instance wrote the file after it.
    auto switch_requests = [&](const char* state) {
        run(kSender, std::string("sound ") + state);
        run(kSender, std::string("write sound") + state + ".txt done");
        return wait_for_file_text(sender.settings() / (std::string("sound") + state + ".txt"), "done");
    };
    struct Case {
        const char* state;  // the requests switched to before the line, or null
        std::string line;
    } cases[] = {
        {nullptr, "!kestbot " + (outside.path() / "secret.wav").string()},  // outside the folder
        {nullptr, "!kestbot ../secret.wav"},
        {nullptr, "!kestbot notes.txt"},                                     // not a sound
        {nullptr, "!other ding"},                                            // not to this instance
        {nullptr, "!kestbot  ding"},                                         // not shaped as a request
        {"off", "!kestbot a"},                                               // requests off
        {"on", "!kestbot ding"},                                             // served
        {nullptr, "!KESTBOT deep"},                                          // served from a subfolder
    };
    std::size_t handled = 0;
    for (const Case& c : cases) {
        if (c.state) {
            ASSERT_TRUE(switch_requests(c.state)) << c.state;
        }
        run(kTaker, "msg =kestbot " + c.line);
        // The next switch comes only after the sender took this line.
        ASSERT_EQ(lines_of(sender.settings() / "chatlines.txt", ++handled).size(), handled) << c.line;
    }
    // Received sounds go to the taker's sounds folder by the file-type rules.
    const fs::path downloads = taker.settings() / "sounds";
    ASSERT_TRUE(wait_for_file_text(downloads / "ding.wav", sounds_made["ding.wav"]))
        << sender.status_log() << taker.status_log();
    ASSERT_TRUE(wait_for_file_text(downloads / "deep.wav", sounds_made["sub/deep.wav"]))
        << sender.status_log() << taker.status_log();
    // A refused request would have been offered before these: nothing else came.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> got;
    for (const auto& e : fs::directory_iterator(downloads))
        got.push_back(e.path().filename().string());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"deep.wav", "ding.wav"}));
    // Requests over a chat print no request line in the status window.
    EXPECT_EQ(sender.status_log().find("[taker GET]"), std::string::npos) << sender.status_log();
}

TEST_F(DccAlertsE2e, SoundsSentOverADccChatArePlayedAndSpokenOnTheOtherSide)
{
    // Each instance holds both sounds: /sound plays the file here and sends
    // the request, and the other side plays its own copy and speaks the
    // message.
    for (KestProgram* k : {&sender, &taker}) {
        const std::string nick = k == &sender ? kSender : kTaker;
        ASSERT_NO_FATAL_FAILURE(start_kest(*k, nick, {}, [&](KestProgram& p) {
            const fs::path folder = p.settings() / "sounds";
            fs::create_directories(folder);
            for (const char* f : {"bell.wav", "ding.wav"})
                ASSERT_TRUE(write_file(folder / f, media_test::wave_bytes(8000, 40)));
            p.set("dirs", "waves", folder.string());
        }));
    }
    run(kSender, "sound on");
    run(kTaker, "sound on");
    run(kSender, "dcc chat taker");
    auto opened = [](const KestProgram& k, const std::string& line) {
        for (int i = 0; i < 50; ++i) {
            const std::vector<std::string> said = spoken(k, 0);
            if (std::find(said.begin(), said.end(), line) != said.end())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(opened(sender, "taker ile dcc sohbeti başladı")) << sender.status_log();
    ASSERT_TRUE(opened(taker, "kestbot ile dcc sohbeti başladı")) << taker.status_log();

    struct Case {
        const char* from;
        KestProgram* to;
        std::string command;
        std::string played;  // the wave the receiver played
        std::string said;    // the receiver's last spoken line
    } cases[] = {
        {kSender, &taker, "sound =taker ding.wav rings twice", "ding.wav", "kestbot rings twice"},
        {kTaker, &sender, "sound =kestbot \"bell.wav\" in return", "bell.wav", "taker in return"},
    };
    std::size_t heard = 0;  // what each receiver has played so far
    for (const Case& c : cases) {
        const std::size_t before = spoken(*c.to, 0).size();
        run(c.from, c.command);
        const std::vector<std::string> said = spoken(*c.to, before + 1);
        ASSERT_EQ(said.size(), before + 1) << c.command << c.to->status_log();
        EXPECT_EQ(said.back(), c.said) << c.command;
        // The sender played its own copy first (the first case's sender
        // receives in the second); the receiver's last wave is the sent one.
        ++heard;
        const std::vector<std::string> played = sounds(*c.to, heard);
        ASSERT_EQ(played.size(), heard) << c.command << c.to->status_log();
        EXPECT_EQ(played.back(), c.played) << c.command << c.to->status_log();
    }
    // Each played the sound it sent and the one it received, nothing more,
    // and no sound request reached a status window as a server CTCP.
    EXPECT_EQ(sounds(sender, 2), (std::vector<std::string>{"ding.wav", "bell.wav"}));
    EXPECT_EQ(sounds(taker, 2), (std::vector<std::string>{"ding.wav", "bell.wav"}));
    EXPECT_EQ(taker.status_log().find("SOUND]"), std::string::npos) << taker.status_log();
}
