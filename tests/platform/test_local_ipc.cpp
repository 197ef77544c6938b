#include "platform/local_ipc.h"
#include "platform_test_env.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Call {
    int kind;
    std::string payload;
};

class LocalIpc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform_test_app();
        char tmpl[] = "/tmp/kest-ipc-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
        const char *old = getenv("XDG_RUNTIME_DIR");
        had_old = old != nullptr;
        if (old)
            old_runtime = old;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ipc_server_stop(kService);
        if (had_old)
            setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }

    void serve()
    {
        ASSERT_EQ(ipc_server_start(kService, [this](int kind, const std::string &payload, std::string &reply) {
                      calls.push_back({kind, payload});
                      reply = "got:" + payload;
                      return kind == IPC_PROBE ? 1 : 7;
                  }),
                  1);
    }

    // Runs `client` on a thread while the event loop serves; bounded in time.
    void run_client(const std::function<void()> &client)
    {
        std::atomic<bool> finished{false};
        std::thread t([&] {
            client();
            finished = true;
        });
        bool ok = pump_until([&] { return finished.load(); }, 10000);
        t.join();
        ASSERT_TRUE(ok);
    }

    // raw_reply from a thread, while the event loop serves.
    std::string raw_exchange(const std::string &bytes, bool close_send)
    {
        std::string got;
        run_client([&] { got = raw_reply(bytes, nullptr, close_send); });
        return got;
    }

    // Connects, waits for `before_sending` (when given), sends `bytes`,
    // optionally closes its sending side, and returns what came back until
    // the server closed (at most 3 seconds).
    std::string raw_reply(const std::string &bytes, const std::atomic<bool> *before_sending, bool close_send = false)
    {
        std::string got;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = ipc_socket_path(kService);
        std::memcpy(addr.sun_path, path.data(), path.size());
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close(fd);
            return got;
        }
        for (int i = 0; before_sending && !before_sending->load() && i < 600; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (close_send)
            shutdown(fd, SHUT_WR);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0)
                break;
            char buf[256];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return got;
    }

    // The highest descriptor of this process that is a socket, or -1.
    static int highest_socket_fd()
    {
        int best = -1;
        for (int fd = 3; fd < 1024; ++fd) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
                best = fd;
        }
        return best;
    }

    static std::string header(uint32_t kind, uint32_t length, const char *magic = "KIP1")
    {
        std::string h(magic, 4);
        uint32_t k = htonl(kind), l = htonl(length);
        h.append(reinterpret_cast<const char *>(&k), 4);
        h.append(reinterpret_cast<const char *>(&l), 4);
        return h;
    }

    static constexpr const char *kService = "KestTest";
    std::string dir, old_runtime;
    bool had_old = false;
    std::vector<Call> calls;
};

TEST_F(LocalIpc, RequestAndReplyMakeARoundTrip)
{
    serve();
    int answer = 0;
    std::string reply;
    int ok = 0;
    std::string big(kIpcMaxPayload, 'z');
    int big_ok = 0;
    std::string big_reply;
    run_client([&] {
        ok = ipc_request(kService, IPC_EVALUATE, "$me", &answer, &reply);
        big_ok = ipc_request(kService, IPC_RUN_COMMAND, big, nullptr, &big_reply);
    });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(reply, "got:$me");
    EXPECT_EQ(big_ok, 1);
    EXPECT_EQ(big_reply.size(), kIpcMaxPayload); // a reply is cut to the limit
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, IPC_EVALUATE);
    EXPECT_EQ(calls[0].payload, "$me");
    EXPECT_EQ(calls[1].payload, big);
}

TEST_F(LocalIpc, HandOverProbesThenSendsTheLinkCutToItsUsableLength)
{
    serve();
    int probe = 0, link = 0;
    std::string long_link = "irc://server/" + std::string(2000, 'c');
    run_client([&] {
        probe = ipc_handover_probe(kService);
        link = ipc_handover_link(kService, long_link);
    });
    EXPECT_EQ(probe, 1);
    EXPECT_EQ(link, 7);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, IPC_PROBE);
    EXPECT_EQ(calls[1].kind, IPC_LINK);
    EXPECT_EQ(calls[1].payload, long_link.substr(0, 1024));
    // A letter of two bytes across the limit is left out whole.
    std::string letters = "irc://server/#";  // 14 bytes
    for (int i = 0; i < 600; ++i)
        letters += "ğ";
    run_client([&] { link = ipc_handover_link(kService, letters); });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].payload, letters.substr(0, 1024));
    std::string odd = "irc://server/#x";  // 15 bytes: the limit falls inside a letter
    for (int i = 0; i < 600; ++i)
        odd += "ğ";
    run_client([&] { link = ipc_handover_link(kService, odd); });
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].payload, odd.substr(0, 1023));
}

TEST_F(LocalIpc, MalformedRequestsAreRefusedUnread)
{
    serve();
    struct Case {
        const char *what;
        std::string bytes;
        bool close_send;
    } cases[] = {
        {"declared length over the limit", header(IPC_LINK, kIpcMaxPayload + 1) + "irc://x", false},
        {"huge declared length", header(IPC_LINK, 0xFFFFFFFFu), false},
        {"payload cut short", header(IPC_LINK, 100) + "irc://short", true},
        {"header cut short", header(IPC_LINK, 5).substr(0, 7), true},
        {"wrong magic", header(IPC_PROBE, 0, "HTTP"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raw_exchange(c.bytes, c.close_send), ""); // closed without a reply
    }
    EXPECT_TRUE(calls.empty());
    // The server still serves well-formed requests afterwards.
    int answer = 0;
    run_client([&] { ipc_request(kService, IPC_PROBE, "", &answer, nullptr); });
    EXPECT_EQ(answer, 1);
}

TEST_F(LocalIpc, AClientThatStallsIsDroppedAfterTheTimeout)
{
    serve();
    ipc_set_client_timeout(100);
    std::string got = raw_exchange(header(IPC_LINK, 50) + "partial", false);
    ipc_set_client_timeout(0);
    EXPECT_EQ(got, "");
    EXPECT_TRUE(calls.empty());
}

TEST_F(LocalIpc, AHandlerThatRunsEventsAnswersTheClientThatAsked)
{
    // A handler that asks the user runs events for longer than a stalled
    // client may wait; the client it serves is not dropped meanwhile, and a
    // client that came in the meantime gets nothing that was not its own.
    ipc_set_client_timeout(40);
    std::atomic<int> late{-1};
    std::string late_got = "unset";
    ASSERT_EQ(ipc_server_start(kService,
                               [&](int kind, const std::string &payload, std::string &reply) {
                                   if (kind == IPC_EVALUATE) {
                                       std::atomic<bool> in{false};
                                       std::thread t([&] {
                                           late = socket(AF_UNIX, SOCK_STREAM, 0);
                                           sockaddr_un addr{};
                                           addr.sun_family = AF_UNIX;
                                           std::string path = ipc_socket_path(kService);
                                           std::memcpy(addr.sun_path, path.data(), path.size());
                                           (void)!connect(late, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
                                           in = true;
                                       });
                                       pump_until([&] { return in.load(); }, 5000);
                                       t.join();
                                       pump_for(200); // several time-outs pass
                                   }
                                   reply = "answer:" + payload;
                                   return 5;
                               }),
              1);
    int ok = 0, answer = 0;
    std::string reply;
    run_client([&] {
        ok = ipc_request(kService, IPC_EVALUATE, "$input(soru)", &answer, &reply, 5000);
        char buf[64];
        pollfd p{late, POLLIN, 0};
        late_got.clear();
        if (poll(&p, 1, 2000) > 0) {
            ssize_t n = recv(late, buf, sizeof buf, 0);
            if (n > 0)
                late_got.assign(buf, static_cast<size_t>(n));
        }
        close(late);
    });
    ipc_set_client_timeout(0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(answer, 5);
    EXPECT_EQ(reply, "answer:$input(soru)");
    EXPECT_EQ(late_got, ""); // dropped at its own time-out, without an answer
}

TEST_F(LocalIpc, RequestsThatWaitInsideEachOtherAreBounded)
{
    // Each request waits for the user, and the next one is served inside
    // that wait: twenty at once nest no deeper than the clients allowed
    // (16); the rest are refused, and every one of them ends.
    constexpr int kClients = 20;
    std::atomic<int> finished{0};
    int depth = 0, deepest = 0, served = 0;
    ASSERT_EQ(ipc_server_start(kService,
                               [&](int, const std::string &, std::string &reply) {
                                   ++depth;
                                   ++served;
                                   deepest = std::max(deepest, depth);
                                   pump_until([&] { return finished.load() + served >= kClients; }, 10000);
                                   --depth;
                                   reply = "ok";
                                   return 1;
                               }),
              1);
    std::vector<std::thread> clients;
    int answered[kClients] = {};
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            int answer = 0;
            if (ipc_request(kService, IPC_EVALUATE, "$input(x)", &answer, nullptr, 20000) && answer == 1)
                answered[i] = 1;
            else
                ++finished;
        });
    bool all = pump_until([&] { return served + finished.load() >= kClients && depth == 0; }, 20000);
    for (std::thread &t : clients)
        t.join();
    EXPECT_TRUE(all);
    EXPECT_LE(deepest, 16);
    EXPECT_GE(deepest, 1);
    int ok = 0;
    for (int a : answered)
        ok += a;
    EXPECT_EQ(ok, served);
    EXPECT_EQ(ok + finished.load(), kClients);
}

TEST_F(LocalIpc, AListenerThatNeverAcceptsNeitherHangsARequestNorLosesItsSocket)
{
    // A running copy that is stopped or stuck accepts nobody; once its queue
    // is full, a request gives up at its deadline, and a start does not take
    // the socket of that copy for a leftover.
    std::string path = ipc_socket_path(kService);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 64u); // the queue is full
    // Should a connect wait for room, closing the listener ends the wait.
    std::atomic<bool> done{false};
    std::atomic<bool> closed{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !done; ++i)
            usleep(10000);
        if (!done) {
            closed = true;
            close(listener);
        }
    });
    int ok = 1;
    std::thread client([&] { ok = ipc_request(kService, IPC_PROBE, "", nullptr, nullptr, 200); });
    client.join();
    const int started = ipc_server_start(kService, nullptr);
    done = true;
    watchdog.join();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(started, 0);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_FALSE(closed.load());
    for (int fd : queued)
        close(fd);
    if (!closed)
        close(listener);
    unlink(path.c_str());
}

// A handler may run an event loop (a command that asks the user) or stop and
// start the service itself (a command that renames it). Whatever it did to the
// client's socket, the reply goes to that client only, and no other socket
// that took the same descriptor number meanwhile is written to or closed.
TEST_F(LocalIpc, AHandlerThatOutlivesItsClientTouchesNoOtherSocket)
{
    // The service moves to another name from inside a request; a descriptor
    // is held while it does, so the new listening socket takes the client's
    // number.
    const std::string moved = std::string(kService) + "Yeni";
    std::atomic<int> restarted{0};
    std::function<int(int, const std::string &, std::string &)> handler;
    handler = [&](int kind, const std::string &payload, std::string &reply) {
        calls.push_back({kind, payload});
        if (payload == "restart") {
            const int client_fd = highest_socket_fd();  // the request's own, accepted last
            ipc_server_stop(kService);
            std::vector<int> held;
            for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < client_fd;
                 fd = open("/dev/null", O_RDONLY | O_CLOEXEC))
                held.push_back(fd);
            if (client_fd >= 0)
                close(client_fd);  // the /dev/null that took its number
            restarted = ipc_server_start(moved, handler);
            for (int fd : held)
                close(fd);
        }
        reply = "got:" + payload;
        return 7;
    };
    ASSERT_EQ(ipc_server_start(kService, handler), 1);
    int first = 1, second = 0, answer = 0;
    std::string reply;
    run_client([&] {
        first = ipc_request(kService, IPC_RUN_COMMAND, "restart", nullptr, nullptr, 1000);
        for (int i = 0; !restarted && i < 600; ++i)  // its socket closes before the new one opens
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        second = ipc_request(moved, IPC_RUN_COMMAND, "after", &answer, &reply, 1000);
    });
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(first, 0);  // its socket went with the old service
    EXPECT_EQ(second, 1);  // the new service still listens
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(reply, "got:after");
    ipc_server_stop(moved);

    // A request handled for longer than a client's time: a whole request
    // keeps its client, which gets its own reply, and a client that connects
    // meanwhile gets only its own.
    ipc_server_stop(kService);
    calls.clear();
    std::atomic<bool> dropped{false}, handled{false};
    ASSERT_EQ(ipc_server_start(kService,
                               [&](int kind, const std::string &payload, std::string &out) {
                                   calls.push_back({kind, payload});
                                   if (payload == "slow") {
                                       pump_until([] { return false; }, 300);  // longer than a client's time
                                       dropped = true;
                                       ipc_set_client_timeout(0);
                                       pump_until([] { return false; }, 300);  // the second one connects
                                   }
                                   out = "got:" + payload;
                                   handled = payload == "slow" || handled;
                                   return 7;
                               }),
              1);
    ipc_set_client_timeout(100);
    std::string slow_got, quick_got;
    std::atomic<bool> quick_done{false};
    std::thread slow([&] { slow_got = raw_reply(header(IPC_RUN_COMMAND, 4) + "slow", nullptr); });
    std::thread quick([&] {
        while (!dropped)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        quick_got = raw_reply(header(IPC_RUN_COMMAND, 5) + "quick", &handled);
        quick_done = true;
    });
    EXPECT_TRUE(pump_until([&] { return quick_done.load(); }, 10000));
    slow.join();
    quick.join();
    ipc_set_client_timeout(0);
    EXPECT_EQ(slow_got.substr(std::min<std::size_t>(slow_got.size(), 12)), "got:slow");
    EXPECT_EQ(quick_got.substr(std::min<std::size_t>(quick_got.size(), 12)), "got:quick");
}

// A process that listens on a service's socket but never accepts (stuck, or
// hostile) fills its queue; asking it, or starting to serve its name, must
// cost no more than the time allowed, and its socket is not taken over.
TEST_F(LocalIpc, AListenerThatNeverAcceptsCostsOnlyTheTimeout)
{
    const std::string path = ipc_socket_path(kService);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;  // connections nobody accepts, until the queue is full
    for (int i = 0; i < 64; ++i) {
        int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close(c);
            break;
        }
        queued.push_back(c);
    }
    // Closing the listener ends a connect that would wait for ever, so that
    // a failure here stays a failure and not a hang.
    std::atomic<bool> released{false};
    auto release = [&] {
        if (!released.exchange(true))
            close(listener);
    };
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        release();
    });

    std::atomic<bool> done{false};
    int asked = 1;
    std::thread client([&] {
        asked = ipc_request(kService, IPC_PROBE, "", nullptr, nullptr, 300);
        done = true;
    });
    const bool in_time = pump_until([&] { return done.load(); }, 2000);
    const int served = released ? -1 : ipc_server_start(kService, nullptr);
    const bool listener_alive = !released;
    release();
    watchdog.join();
    client.join();
    for (int c : queued)
        close(c);
    EXPECT_TRUE(in_time);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(listener_alive);  // the start above came back before the watchdog
    EXPECT_EQ(served, 0);         // the name stays with the process that has it
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    unlink(path.c_str());
}

TEST_F(LocalIpc, OneServerPerServiceAndALeftoverSocketIsReplaced)
{
    serve();
    EXPECT_EQ(ipc_server_running(kService), 1);
    EXPECT_EQ(ipc_server_start(kService, nullptr), 0); // already served
    EXPECT_EQ(ipc_server_stop(kService), 1);
    EXPECT_EQ(ipc_server_stop(kService), 0);

    // A socket file left by a process that ended: nobody answers there.
    std::string path = ipc_socket_path(kService);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(fd);
    serve();

    // No server: the request fails quietly.
    ipc_server_stop(kService);
    int ok = 1;
    run_client([&] { ok = ipc_request(kService, IPC_PROBE, "", nullptr, nullptr, 500); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(ipc_handover_probe("NobodyServesThis"), 0);
}

TEST_F(LocalIpc, AFileInTheSocketsPlaceIsNeverRemoved)
{
    std::string path = ipc_socket_path(kService);
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("keep", f);
    fclose(f);
    EXPECT_EQ(ipc_server_start(kService, nullptr), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    unlink(path.c_str());
}

TEST_F(LocalIpc, ClientRefusesAnOversizedPayloadBeforeConnecting)
{
    serve();
    int ok = 1;
    run_client([&] { ok = ipc_request(kService, IPC_RUN_COMMAND, std::string(kIpcMaxPayload + 1, 'x'), nullptr, nullptr); });
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(LocalIpc, SocketPathsStayInsideTheRuntimeFolder)
{
    struct Case {
        const char *service;
        const char *name;
    } cases[] = {
        // Service names are compared without regard to case.
        {"Kest", "kest-kest.sock"},
        {"KEST", "kest-kest.sock"},
        {"Kest7", "kest-kest7.sock"},
        {"my_service-2.x", "kest-my_service-2.x.sock"},
    };
    std::string base = dir + "/";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        EXPECT_EQ(ipc_socket_path(c.service), base + c.name);
    }
    // A name with other characters keeps a safe form of itself, followed by
    // a mark of the whole name; nothing of it leaves the folder.
    struct Lossy {
        std::string service;
        std::string lead;
    } lossy[] = {
        {"../../etc/passwd", "kest-.._.._etc_passwd-"},
        {"a b/c", "kest-a_b_c-"},
        {"Şahin", "kest-__ahin-"},
        {std::string(200, 'k'), "kest-" + std::string(40, 'k') + "-"},
    };
    for (const Lossy &c : lossy) {
        SCOPED_TRACE(c.service);
        const std::string path = ipc_socket_path(c.service);
        ASSERT_EQ(path.compare(0, base.size() + c.lead.size(), base + c.lead), 0) << path;
        EXPECT_EQ(path.find('/', base.size()), std::string::npos) << path;
        EXPECT_EQ(path.size(), base.size() + c.lead.size() + 16 + 5) << path;
        EXPECT_EQ(path.substr(path.size() - 5), ".sock");
    }
}

TEST_F(LocalIpc, DifferentServicesNeverShareASocketAndOneServiceHasOneInAnyCase)
{
    // Pairs that the safe form alone would mix up: letters outside ASCII
    // (two Turkish capitals), signs, and long names with one lead.
    const std::pair<std::string, std::string> different[] = {
        {"Şahin", "Çahin"},
        {"a b", "a/b"},
        {"a b", "a_b"},
        {std::string(65, 'k'), std::string(64, 'k')},
        {std::string(200, 'k'), std::string(201, 'k')},
    };
    for (const auto &p : different) {
        SCOPED_TRACE(p.first + " / " + p.second);
        EXPECT_NE(ipc_socket_path(p.first), ipc_socket_path(p.second));
    }
    const std::pair<std::string, std::string> same[] = {
        {"Kest2", "kEsT2"},
        {"ŞAHIN yeni", "Şahin YENI"},
        {std::string(100, 'K'), std::string(100, 'k')},
    };
    for (const auto &p : same) {
        SCOPED_TRACE(p.first + " / " + p.second);
        EXPECT_EQ(ipc_socket_path(p.first), ipc_socket_path(p.second));
    }
    // A server started under one spelling answers a request under another.
    ASSERT_EQ(ipc_server_start("Hizmet", [](int, const std::string &, std::string &reply) {
                  reply = "burada";
                  return 1;
              }),
              1);
    std::string reply;
    int answer = 0;
    int ok = 0;
    run_client([&] { ok = ipc_request("HIZMET", IPC_DDE, "x", &answer, &reply, 5000); });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(reply, "burada");
    ipc_server_stop("hizmet");
    EXPECT_EQ(ipc_server_running("Hizmet"), 0);
}

TEST_F(LocalIpc, APublicRuntimeFolderIsNotTrusted)
{
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string chosen = ipc_runtime_dir();
    EXPECT_NE(chosen, dir + "/");
    if (!chosen.empty()) {
        struct stat st;
        ASSERT_EQ(lstat(chosen.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
    chmod(dir.c_str(), 0700);
}

} // namespace
