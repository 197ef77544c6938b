// /ddeserver in a program of its own: turning the service off and on,
// renaming it, what it says (and says nothing when quiet), and the
// settings it saves; $isdde( and $dde( of its own name are answered
// without a socket.
#include "extensions/script_fixture.h"

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "app/command_line.h"
#include "app/frame_dde.h"
#include "app/frame_proc.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "extensions/dde_client.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"
#include "platform/local_ipc.h"

using namespace ext_test;

namespace {

class DdeServerCommand : public ScriptTest {
protected:
    SavedEnv env{"XDG_RUNTIME_DIR"};
    std::optional<TempDir> runtime;
    DdeSettings saved_settings = dde_settings;

    void SetUp() override
    {
        ScriptTest::SetUp();
        runtime.emplace("kest_dde_run_");
        ASSERT_TRUE(runtime->made());
        ::chmod(runtime->path.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime->path.c_str(), 1);
        dde_client_install();
        dde_settings = DdeSettings();
        dde_settings.service = "kestunit";
    }
    void TearDown() override
    {
        dde_stop();
        dde_client_uninstall();
        dde_settings = saved_settings;
        ScriptTest::TearDown();
    }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (const std::string& line : status_lines())
            if (line != "-")
                out.push_back(line);
        return out;
    }
    std::string saved(const char* key)
    {
        std::string out;
        ini_read("dde", key, "<none>", out, 1024, main_ini_path);
        return out;
    }
};

TEST_F(DdeServerCommand, OffOnAndRenamed)
{
    EXPECT_EQ(run("ddeserver on"), 1);
    EXPECT_EQ(dde_registered_name(), "kestunit");
    EXPECT_TRUE(ipc_server_running("kestunit"));
    EXPECT_EQ(eval("$isdde(kestunit) $isdde(kestother)"), "$true $false");
    EXPECT_EQ(eval("$dde(kestunit, EVALUATE, $chr(36) $+ ddename)"), "kestunit");
    // The bare form's three operands are evaluated first.
    EXPECT_EQ(eval("a $dde $+(kest,unit) $upper(version) x b"), std::string("a Kest ") + KEST_VERSION + " b");
    EXPECT_EQ(eval("$dde -d kestunit EVALUATE $lower(ABC) d"), "abc d");
    EXPECT_EQ(eval("$dde kestunit VERSION"), "<failed>");
    EXPECT_EQ(script_error_state.text, "* $dde: Yetersiz ve eksik Parametre");
    EXPECT_EQ(run("ddeserver off"), 1);
    EXPECT_FALSE(ipc_server_running("kestunit"));
    EXPECT_EQ(eval("$isdde(kestunit)"), "$false");
    EXPECT_EQ(saved("ServerStatus"), "off");
    EXPECT_EQ(run("ddeserver on kestrenamed"), 1);
    EXPECT_TRUE(ipc_server_running("kestrenamed"));
    EXPECT_EQ(saved("ServerStatus"), "on");
    EXPECT_EQ(saved("ServiceName"), "kestrenamed");
    EXPECT_EQ(eval("$ddename"), "kestrenamed");
    // Without a word it only tells.
    EXPECT_EQ(run("ddeserver"), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"* DDE Server Açık (kestunit)", "* DDE Server Kapalı",
                                                 "* DDE Server Açık (kestrenamed)",
                                                 "* DDE Server Açık (kestrenamed)"}));
    // Quietly, nothing is said; a name is cut to 256 characters.
    EXPECT_EQ(run(".ddeserver on " + std::string(300, 'n')), 1);
    EXPECT_EQ(dde_registered_name(), std::string(256, 'n'));
    EXPECT_EQ(shown().size(), 4u);
}

// A long name of Turkish letters is cut to its length between two letters,
// whether /ddeserver gives it or the settings file holds it.
TEST_F(DdeServerCommand, ALongNameIsCutBetweenLetters)
{
    std::string letters = "n";
    for (int i = 0; i < 200; ++i)
        letters += "ğ";  // two bytes each: byte 256 falls inside a letter
    const std::string cut = letters.substr(0, 255);
    EXPECT_EQ(run(".ddeserver on " + letters), 1);
    EXPECT_EQ(dde_registered_name(), cut);
    EXPECT_EQ(saved("ServiceName"), cut);
    dde_stop();
    ini_write("dde", "ServiceName", letters.c_str(), main_ini_path);
    dde_load_settings();
    EXPECT_EQ(dde_settings.service, cut);
}

TEST_F(DdeServerCommand, HostileNamesAndItemsAreBounded)
{
    ASSERT_EQ(run(".ddeserver on"), 1);
    const std::string huge(10000, 'a');
    for (const std::string& text : {"$isdde(" + huge + ")", "x $dde(" + huge + ", VERSION) y",
                                    "x $dde(kestunit, EVALUATE, " + huge + ") y"}) {
        const std::string value = eval(text);
        EXPECT_LE(value.size(), 4150u) << text.substr(0, 40);
    }
    // A topic or item with a line end is never sent.
    EXPECT_EQ(eval("x $dde(kestunit, $+(VERSION,$chr(10),EXECUTE)) y"), "x y");
    std::string data;
    EXPECT_EQ(dde_client_transaction("kestunit", "EXECUTE", "ITEM\nCOMMAND", data, kDdePoke, 1000), 0);
    EXPECT_EQ(dde_client_transaction("kestunit", "VERSION", "", data, kDdeRequestAnswer, 1000), 1);
    EXPECT_EQ(data, std::string("Kest ") + KEST_VERSION);
}

// A request made while another is being made waits in the queue for the
// timer; the one before it is not held up.
TEST_F(DdeServerCommand, ARequestMadeDuringAnotherWaitsForTheQueuesTimer)
{
    frame_timers_set_handler(frame_on_timer);
    ASSERT_EQ(run(".ddeserver on"), 1);
    win_active = window();
    run("set %early no | set %late no");
    // Nothing in progress: each request is made at once. (The variables'
    // names are made so that /dde is handed them, not their values.)
    EXPECT_EQ(run("dde -e kestunit COMMAND /set $+(%,early) yes | dde -e kestunit COMMAND /set $+(%,late) yes"), 1);
    EXPECT_EQ(eval("%early %late"), "yes yes");
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_DDE));
    // The service runs a command that queues another while the first
    // transaction is still being made: that one waits for the timer.
    EXPECT_EQ(run("dde -e kestunit COMMAND /dde -e kestunit COMMAND /set $+(%,late) queued"), 1);
    EXPECT_EQ(eval("%late"), "yes");
    EXPECT_TRUE(frame_timer_is_running(FRAME_TIMER_DDE));
    ASSERT_TRUE(wait_until([this] { return eval("%late") == "queued"; }));
    EXPECT_FALSE(frame_timer_is_running(FRAME_TIMER_DDE));
    win_active = nullptr;
}

// The program's own name is served by the socket a second start hands its
// link to; the name is the same name in any case.
TEST_F(DdeServerCommand, TheProgramsOwnNameInAnyCaseIsServedByTheHandOverSocket)
{
    ASSERT_EQ(ipc_server_start(kHandOverService, [](int, const std::string&, std::string&) { return 1; }), 1);
    for (const std::string name : {"Kest", "kest", "KEST"}) {
        SCOPED_TRACE(name);
        const std::size_t before = shown().size();
        EXPECT_EQ(run("ddeserver on " + name), 1);
        EXPECT_EQ(dde_registered_name(), name);
        EXPECT_EQ(shown().size(), before + 1);
        EXPECT_EQ(shown().back(), "* DDE Server Açık (" + name + ")");
        EXPECT_EQ(eval("$isdde(kEsT) $dde(KEST, VERSION)"), std::string("$true Kest ") + KEST_VERSION);
    }
    // Turning it off leaves the hand-over socket in place.
    EXPECT_EQ(run("ddeserver off"), 1);
    EXPECT_TRUE(ipc_server_running(kHandOverService));
    ipc_server_stop(kHandOverService);
}

// Another running copy of the program, on a thread of the test: it serves
// a socket as a second process would, answering the probe of its start-up
// hand-over always and its service's requests as `service_on` says.
class OtherProgram {
public:
    OtherProgram(const std::string& service, bool service_on) : on_(service_on)
    {
        const std::string path = ipc_socket_path(service);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
            return;
        path_ = path;
        thread_ = std::thread([this] { serve(); });
    }
    ~OtherProgram()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable())
            thread_.join();
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    bool made() const { return !path_.empty(); }

private:
    void serve()
    {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            char head[12];
            std::size_t got = 0;
            while (got < 12) {
                const ssize_t n = ::recv(c, head + got, 12 - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            uint32_t kind = 0, length = 0;
            std::memcpy(&kind, head + 4, 4);
            std::memcpy(&length, head + 8, 4);
            kind = ntohl(kind);
            length = ntohl(length);
            std::string payload(length, '\0');
            got = 0;
            while (got < length) {
                const ssize_t n = ::recv(c, payload.data() + got, length - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            std::string reply;
            uint32_t answer = 0;
            if (kind == IPC_PROBE) {
                answer = 1;
            } else if (kind == IPC_DDE && on_) {
                answer = 1;
                if (payload.rfind("REQUEST\n", 0) == 0)
                    reply = "Kest other";
            }
            std::string out = "KIP1";
            const uint32_t a = htonl(answer), l = htonl(static_cast<uint32_t>(reply.size()));
            out.append(reinterpret_cast<const char*>(&a), 4);
            out.append(reinterpret_cast<const char*>(&l), 4);
            out += reply;
            (void)!::send(c, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    bool on_;
    int fd_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A copy of the program whose service is off still answers its start-up
// hand-over: it is not taken for a service that answers, and no transaction
// is made with it. One whose service is on answers.
TEST_F(DdeServerCommand, AProgramWhoseServiceIsOffDoesNotAnswerForIt)
{
    {
        OtherProgram off("kestoff", false);
        ASSERT_TRUE(off.made());
        EXPECT_EQ(eval("$isdde(kestoff) [ $dde(kestoff, VERSION) ]"), "$false");
        EXPECT_EQ(dde_cached_service(), "");
    }
    OtherProgram on("kestonn", true);
    ASSERT_TRUE(on.made());
    EXPECT_EQ(eval("$isdde(KESTONN) $dde(kestonn, VERSION)"), "$true Kest other");
}

// The hand-over socket serves the program's service only while that is the
// name the service is registered under; the service's own conversation is
// accepted only while it is on.
TEST_F(DdeServerCommand, TheHandOverSocketAnswersForTheServiceOnlyUnderItsName)
{
    std::string reply;
    EXPECT_EQ(dde_request("CONNECT\n*", reply), 0);
    ASSERT_EQ(run(".ddeserver on"), 1);
    EXPECT_EQ(dde_request("CONNECT\n*", reply), 1);
    // Registered as "kestunit": the program's own name is not its service.
    EXPECT_EQ(frame_ipc_request(IPC_DDE, "REQUEST\nVERSION\n", reply), 0);
    EXPECT_EQ(frame_ipc_request(IPC_DDE, "CONNECT\n*", reply), 0);
    // The hand-over's probe still answers.
    EXPECT_EQ(frame_ipc_request(IPC_PROBE, "", reply), 1);
    ASSERT_EQ(ipc_server_start(kHandOverService, frame_ipc_request), 1);
    EXPECT_EQ(run(".ddeserver on kEST"), 1);
    EXPECT_EQ(frame_ipc_request(IPC_DDE, "REQUEST\nVERSION\n", reply), 1);
    EXPECT_EQ(reply, std::string("Kest ") + KEST_VERSION);
    EXPECT_EQ(run(".ddeserver off"), 1);
    EXPECT_EQ(frame_ipc_request(IPC_DDE, "CONNECT\n*", reply), 0);
    ipc_server_stop(kHandOverService);
}

}  // namespace
