// Unix-domain request/reply service with bounded, fully checked messages.
#include "platform/local_ipc.h"

#include "core/encodings.h"
#include "core/text_limits.h"
#include "platform/app_messages.h"

#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every message: 4 bytes magic, 4 bytes kind (request) or answer (reply), 4 bytes
// payload length (network order), then the payload.
constexpr char kMagic[4] = {'K', 'I', 'P', '1'};
constexpr std::size_t kHeader = 12;
constexpr int kMaxClients = 16;
int g_client_timeout_ms = 5000;

struct Client {
    int fd = -1;
    std::string in;            // header, then payload as it arrives
    std::size_t expected = 0;  // header + declared payload, once the header is in
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;
};

struct Server {
    int fd = -1;
    std::string path;
    IpcHandler handler;
    int serving = 0; // requests whose handler runs now (one may wait inside another)
    unsigned long long generation = 0; // tells a server from a later one on the same path
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<int, std::unique_ptr<Client>> clients;
};

// By socket path.  Never destroyed (see ipc_server_stop): notifiers and timers must not
// run their destructors after the application object is gone.
std::map<std::string, std::unique_ptr<Server>> &g_servers = *new std::map<std::string, std::unique_ptr<Server>>;

void put_u32(std::string &out, uint32_t v)
{
    uint32_t n = htonl(v);
    out.append(reinterpret_cast<const char *>(&n), 4);
}

uint32_t get_u32(const char *p)
{
    uint32_t n;
    std::memcpy(&n, p, 4);
    return ntohl(n);
}

std::string frame_message(int word, const std::string &payload)
{
    std::string out(kMagic, 4);
    put_u32(out, static_cast<uint32_t>(word));
    put_u32(out, static_cast<uint32_t>(payload.size()));
    out += payload;
    return out;
}

// Writes all of `data` within the deadline (non-blocking socket).
bool write_all(int fd, const std::string &data, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

// Reads exactly `want` bytes within the deadline.
bool read_exact(int fd, char *buf, std::size_t want, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < want) {
        ssize_t n = ::recv(fd, buf + done, want - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return false; // cut short
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

bool private_dir(const std::string &dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool fill_sockaddr(const std::string &path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Connects without ever waiting on a busy listener: a process that does not
// accept (it is stopped, or stuck in long work) fills its queue, and a blocking
// connect would then wait for as long as it stays so.  A full queue is tried
// again until the deadline; `busy` tells that someone listens there.
int connect_path(const std::string &path, std::chrono::steady_clock::time_point deadline, bool *busy = nullptr)
{
    if (busy)
        *busy = false;
    sockaddr_un addr;
    if (!fill_sockaddr(path, addr))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            return fd;
        if (errno != EAGAIN && errno != EINTR)
            break;
        if (errno == EAGAIN && busy)
            *busy = true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 20)));
    }
    ::close(fd);
    return -1;
}

void drop_client(Server *srv, int fd)
{
    auto it = srv->clients.find(fd);
    if (it == srv->clients.end())
        return;
    std::unique_ptr<Client> c = std::move(it->second);
    srv->clients.erase(it);
    c->notifier.reset();
    if (c->timer) {
        c->timer->stop();
        c->timer.release()->deleteLater(); // may be inside its own timeout
    }
    ::close(fd);
}

Server *find_server(const std::string &path)
{
    auto it = g_servers.find(path);
    return it == g_servers.end() ? nullptr : it->second.get();
}

void on_client_readable(const std::string &path, int fd)
{
    Server *srv = find_server(path);
    if (!srv)
        return;
    auto it = srv->clients.find(fd);
    if (it == srv->clients.end())
        return;
    Client *c = it->second.get();
    // Read only what the message still needs: never past the declared length.
    std::size_t need = c->expected ? c->expected - c->in.size() : kHeader - c->in.size();
    char buf[4096];
    ssize_t n = ::recv(fd, buf, std::min(need, sizeof buf), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop_client(srv, fd); // closed before the message was whole: refused
        return;
    }
    if (n < 0)
        return;
    c->in.append(buf, static_cast<std::size_t>(n));
    if (!c->expected && c->in.size() == kHeader) {
        uint32_t length = get_u32(c->in.data() + 8);
        if (std::memcmp(c->in.data(), kMagic, 4) != 0 || length > kIpcMaxPayload) {
            drop_client(srv, fd);
            return;
        }
        c->expected = kHeader + length;
    }
    if (!c->expected || c->in.size() < c->expected)
        return;
    int kind = static_cast<int>(get_u32(c->in.data() + 4));
    std::string payload = c->in.substr(kHeader);
    // The request is whole: from here on this client belongs to its handler
    // alone.  A handler may run events for a long time (a question to the
    // user); neither the time-out nor a stop of the server may close the
    // socket meanwhile, or the answer would go to whoever got its number next.
    std::unique_ptr<Client> own = std::move(it->second);
    srv->clients.erase(it);
    own->notifier->setEnabled(false);
    own->notifier.release()->deleteLater(); // inside its own signal
    own->timer->stop();
    own->timer.release()->deleteLater();
    // The socket itself is known by its inode: should the number ever name
    // another file once the handler is done, nothing is written to or
    // closed on that one.
    struct stat before {};
    const bool known = ::fstat(fd, &before) == 0;
    std::string reply;
    IpcHandler handler = srv->handler; // the handler may stop the server
    const unsigned long long generation = srv->generation;
    ++srv->serving;
    int answer = handler ? handler(kind, payload, reply) : 0;
    if ((srv = find_server(path)) && srv->generation == generation)
        --srv->serving;
    struct stat after {};
    if (!known || ::fstat(fd, &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev)
        return;
    if (reply.size() > kIpcMaxPayload)
        reply.resize(kIpcMaxPayload);
    write_all(fd, frame_message(answer, reply), std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
    ::close(fd);
}

void on_server_readable(const std::string &path)
{
    Server *srv = find_server(path);
    if (!srv)
        return;
    int fd = ::accept4(srv->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // Requests being served count as clients: a handler that waits for the
    // user lets the next request in, so without them the waits could nest
    // without end.
    if (static_cast<int>(srv->clients.size()) + srv->serving >= kMaxClients ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(),
                     [path, fd] { on_client_readable(path, fd); });
    c->timer = std::make_unique<QTimer>();
    c->timer->setSingleShot(true);
    QObject::connect(c->timer.get(), &QTimer::timeout, c->timer.get(), [path, fd] {
        if (Server *s = find_server(path))
            drop_client(s, fd);
    });
    c->timer->start(g_client_timeout_ms);
    srv->clients[fd] = std::move(c);
}

} // namespace

std::string ipc_runtime_dir()
{
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/' && std::strlen(xdg) < 200) {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (private_dir(dir))
            return dir + "/";
    }
    std::string dir = "/tmp/kest-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return private_dir(dir) ? dir + "/" : std::string();
}

std::string ipc_socket_path(const std::string &service)
{
    std::string dir = ipc_runtime_dir();
    if (dir.empty())
        return std::string();
    // Service names are compared without regard to (ASCII) case, so one
    // service has one socket whichever way it is written.
    std::string folded = service;
    for (char &ch : folded)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    std::string name;
    bool lossy = folded.size() > 64;
    for (char ch : folded) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool keep = (std::isalnum(c) && c < 0x80) || c == '-' || c == '_' || c == '.';
        name += keep ? ch : '_';
        lossy = lossy || !keep;
    }
    // A name that could not be kept as it is (other characters, or too long)
    // keeps a safe lead and a mark of the whole name, so that two services
    // never share a socket.
    if (lossy) {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : folded) {
            h ^= c;
            h *= 1099511628211ull;
        }
        static const char hex[] = "0123456789abcdef";
        std::string mark;
        for (int shift = 60; shift >= 0; shift -= 4)
            mark += hex[(h >> shift) & 0xF];
        name = name.substr(0, 40) + "-" + mark;
    }
    std::string path = dir + "kest-" + name + ".sock";
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

int ipc_server_start(const std::string &service, IpcHandler handler)
{
    std::string path = ipc_socket_path(service);
    if (path.empty() || find_server(path) || !on_ui_thread())
        return 0;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return 0; // not ours to remove
        bool busy = false;
        int probe = connect_path(path, std::chrono::steady_clock::now() + std::chrono::milliseconds(500), &busy);
        if (probe >= 0 || busy) {
            if (probe >= 0)
                ::close(probe);
            return 0; // a live process serves it
        }
        ::unlink(path.c_str()); // left behind by a process that ended
    }
    sockaddr_un addr;
    if (!fill_sockaddr(path, addr))
        return 0;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // The socket is for this user alone: read and write by the owner only.
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::umask(old);
    if (rc != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return 0;
    }
    static unsigned long long generations = 0;
    auto srv = std::make_unique<Server>();
    srv->generation = ++generations;
    srv->fd = fd;
    srv->path = path;
    srv->handler = std::move(handler);
    srv->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(srv->notifier.get(), &QSocketNotifier::activated, srv->notifier.get(),
                     [path] { on_server_readable(path); });
    g_servers[path] = std::move(srv);
    return 1;
}

int ipc_server_stop(const std::string &service)
{
    std::string path = ipc_socket_path(service);
    auto it = g_servers.find(path);
    if (path.empty() || it == g_servers.end())
        return 0;
    std::unique_ptr<Server> srv = std::move(it->second);
    g_servers.erase(it);
    while (!srv->clients.empty()) {
        int fd = srv->clients.begin()->first;
        drop_client(srv.get(), fd);
    }
    srv->notifier.reset();
    ::close(srv->fd);
    ::unlink(srv->path.c_str());
    return 1;
}

int ipc_server_running(const std::string &service)
{
    std::string path = ipc_socket_path(service);
    return !path.empty() && find_server(path) ? 1 : 0;
}

void ipc_set_client_timeout(int ms)
{
    g_client_timeout_ms = ms > 0 ? ms : 5000;
}

int ipc_request(const std::string &service, int kind, const std::string &payload, int *answer,
                std::string *reply, int timeout_ms)
{
    if (payload.size() > kIpcMaxPayload)
        return 0;
    std::string path = ipc_socket_path(service);
    if (path.empty())
        return 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 3000);
    int fd = connect_path(path, deadline);
    if (fd < 0)
        return 0;
    char header[kHeader];
    bool ok = write_all(fd, frame_message(kind, payload), deadline) && read_exact(fd, header, kHeader, deadline) &&
              std::memcmp(header, kMagic, 4) == 0;
    uint32_t length = ok ? get_u32(header + 8) : 0;
    ok = ok && length <= kIpcMaxPayload;
    std::string body(ok ? length : 0, '\0');
    ok = ok && read_exact(fd, body.data(), length, deadline);
    ::close(fd);
    if (!ok)
        return 0;
    if (answer)
        *answer = static_cast<int>(get_u32(header + 4));
    if (reply)
        *reply = std::move(body);
    return 1;
}

namespace {

// A running copy busy with a long script answers once it is done: a second
// start waits that long for it rather than run as a second copy on the same
// settings. Only a copy that takes the request and never answers is given up.
constexpr int kHandOverWaitMs = 30000;

}  // namespace

int ipc_handover_probe(const std::string &service)
{
    int answer = 0;
    return ipc_request(service, IPC_PROBE, std::string(), &answer, nullptr, kHandOverWaitMs) ? answer : 0;
}

int ipc_handover_link(const std::string &service, const std::string &link)
{
    int answer = 0;
    std::string cut = link.substr(0, utf8_cut_length(link, kMediumText));
    return ipc_request(service, IPC_LINK, cut, &answer, nullptr, kHandOverWaitMs) ? answer : 0;
}
