// Non-blocking POSIX sockets with a notifier per socket that posts select words.
#include "platform/sockets.h"

#include "core/numbered_texts.h"
#include "platform/app_messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The socket error number of this thread's last call; each public call sets it, 0 on success, so
// one thread never reads another thread's error.
thread_local int t_last_error = 0;

// One row of the system-to-socket error table; sock_error_from_errno takes the first row that
// matches, so several system errors can share one socket error, e.g. EAGAIN and EINPROGRESS both
// give WSAEWOULDBLOCK.
struct ErrnoEntry {
    int err;
    int wsa;
};

// System error -> socket error number.  A connect under way reads as "would block",
// as the program's socket code expects of a non-blocking connect.
const ErrnoEntry kErrnoTable[] = {
    {EWOULDBLOCK, WSAEWOULDBLOCK}, {EAGAIN, WSAEWOULDBLOCK}, {EINPROGRESS, WSAEWOULDBLOCK},
    {EINTR, WSAEINTR}, {EBADF, WSAENOTSOCK}, {EACCES, WSAEACCES}, {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT}, {EINVAL, WSAEINVAL}, {EMFILE, WSAEMFILE}, {ENFILE, WSAEMFILE},
    {EALREADY, WSAEALREADY}, {ENOTSOCK, WSAENOTSOCK}, {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE}, {EPROTOTYPE, WSAEPROTOTYPE}, {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT}, {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP}, {EPFNOSUPPORT, WSAEPFNOSUPPORT}, {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE}, {EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH}, {ENETRESET, WSAENETRESET}, {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET}, {EPIPE, WSAECONNRESET}, {ENOBUFS, WSAENOBUFS}, {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN}, {ENOTCONN, WSAENOTCONN}, {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS}, {ETIMEDOUT, WSAETIMEDOUT}, {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP}, {ENAMETOOLONG, WSAENAMETOOLONG}, {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH}, {ENOTEMPTY, WSAENOTEMPTY}, {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT}, {ESTALE, WSAESTALE}, {EREMOTE, WSAEREMOTE},
};

// Records the current errno as this thread's socket error and returns SOCKET_ERROR, so a caller
// can write "return fail_errno();" right after a failed system call; nothing that may change errno
// can run in between.
int fail_errno()
{
    t_last_error = sock_error_from_errno(errno);
    return SOCKET_ERROR;
}

// The state decides which notifications update_notifiers wants: Idle covers a fresh socket and any
// datagram socket, and Failed wants none.
enum class SockState { Idle, Connecting, Connected, Listening, Failed };

// Per-socket record keyed by descriptor in g_sockets. message and events hold the selection from
// sock_async_select; each armed flag holds its event back once posted until the owner's matching
// call re-arms it; close_reported stops read watching once FD_CLOSE went out.
struct SockRecord {
    int fd = -1;
    // Taken from g_next_generation when the record is made, so a number closed and reused gets a
    // new value; queued events and re-arms carry it to tell the two sockets apart.
    uint64_t generation = 0;
    int type = SOCK_STREAM;
    int message = 0;
    int events = 0;
    SockState state = SockState::Idle;
    bool read_armed = true;   // FD_READ / FD_CLOSE may be posted
    bool accept_armed = true; // FD_ACCEPT may be posted
    bool write_armed = true;  // FD_WRITE may be posted
    bool close_reported = false;
    std::unique_ptr<QSocketNotifier> read_notifier;
    std::unique_ptr<QSocketNotifier> write_notifier;
};

// The map is touched from the user-interface thread; raw I/O from other threads only
// re-arms through a queued call.  The mutex keeps the map itself consistent.
// Never destroyed: notifiers must not outlive the application object's dispatcher in a
// static destructor; the socket layer's stop (net_cleanup) closes what is open.
std::mutex &g_mutex = *new std::mutex;
// Owns every record; erasing an entry in sock_close destroys its notifiers with it.
std::unordered_map<int, std::unique_ptr<SockRecord>> &g_sockets = *new std::unordered_map<int, std::unique_ptr<SockRecord>>;
// Starts at 1 so that 0 stays free for sock_generation's "not a socket made here"; it is only
// advanced under g_mutex in add_record.
uint64_t g_next_generation = 1;

// The caller must hold g_mutex; returns null for a number this layer did not make or has already
// closed.
SockRecord *find_locked(int s)
{
    auto it = g_sockets.find(s);
    return it == g_sockets.end() ? nullptr : it->second.get();
}

// Run when a posted message is delivered: the event goes through only while the same making of the
// socket is open, so events of a closed socket or a reused number are dropped.
bool event_still_current(int fd, uint64_t generation)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    SockRecord *r = find_locked(fd);
    return r && r->generation == generation;
}

// Posts nothing without a message or when the owner did not select this event, e.g. events
// FD_READ|FD_CLOSE (33) and event FD_WRITE (2) give 33 & 2 = 0. The number and generation are
// captured by value, so the delivery check does not need the record.
void post_event(SockRecord *r, int event, int error)
{
    if (!r->message || !(r->events & event))
        return;
    int fd = r->fd;
    uint64_t gen = r->generation;
    post_app_message_checked(r->message, static_cast<uintptr_t>(fd), WSAMAKESELECTREPLY(event, error),
                             [fd, gen] { return event_still_current(fd, gen); }, nullptr);
}

// Declared ahead because the notifier handlers below call it while it connects them.
void update_notifiers(SockRecord *r);

// Handler of the read notifier; it looks the record up again by number because the socket may have
// been closed since the notifier fired.
void on_readable(int fd)
{
    SockRecord *r;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        r = find_locked(fd);
    }
    if (!r)
        return;
    // A listener's readability means a client is waiting; FD_ACCEPT is held back until sock_accept
    // re-arms it.
    if (r->state == SockState::Listening) {
        r->accept_armed = false;
        post_event(r, FD_ACCEPT, 0);
    } else if (r->type != SOCK_STREAM) {
        // A datagram socket has no close to detect, so its readability is always FD_READ.
        r->read_armed = false;
        post_event(r, FD_READ, 0);
    } else {
        // For a stream, nothing pending may mean end of stream; a one-byte peek tells data (>0),
        // an orderly close (0) and an error (<0) apart without taking any byte. peeked starts at 1
        // so a positive FIONREAD count counts as data without a peek.
        int pending = 0;
        char c;
        long peeked = 1;
        if (ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0)
            peeked = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            r->read_armed = false; // until the owner reads
            post_event(r, FD_READ, 0);
        } else if (peeked == 0) {
            r->close_reported = true;
            post_event(r, FD_CLOSE, 0);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // Transient errors leave everything as it was; any other error reports an abortive
            // close with the mapped error, e.g. ECONNRESET gives 10054.
            r->close_reported = true;
            post_event(r, FD_CLOSE, sock_error_from_errno(errno));
        }
    }
    // Disables the notifier for whatever was just disarmed, otherwise a level-triggered notifier
    // would fire again at once.
    update_notifiers(r);
}

// Handler of the write notifier; a connecting socket turning writable means its connect has
// finished, one way or the other.
void on_writable(int fd)
{
    SockRecord *r;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        r = find_locked(fd);
    }
    if (!r)
        return;
    if (r->state == SockState::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        // SO_ERROR holds the connect's outcome; if the query itself fails, its errno stands in as
        // the outcome.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        // Still under way: the write notifier stays enabled and fires again.
        if (err == EINPROGRESS || err == EALREADY)
            return;
        // Success arms reads and writes so FD_WRITE can follow FD_CONNECT on the next writable
        // signal.
        if (err == 0) {
            r->state = SockState::Connected;
            r->read_armed = true;
            r->write_armed = true; // FD_WRITE follows FD_CONNECT
            post_event(r, FD_CONNECT, 0);
        } else {
            // Failed wants no notifications, so after this FD_CONNECT the socket reports nothing
            // more.
            r->state = SockState::Failed;
            post_event(r, FD_CONNECT, sock_error_from_errno(err));
        }
    } else if (r->state == SockState::Connected || (r->state == SockState::Idle && r->type != SOCK_STREAM)) {
        // A datagram socket is writable from the start and stays so: told
        // once, like a connected one, until a send would block.
        r->write_armed = false;
        post_event(r, FD_WRITE, 0);
    }
    update_notifiers(r);
}

// Derives from the record which of read and write should be watched and enables or disables the
// notifiers to match; it is the one place notifiers are made or switched. Without a selection both
// end up off.
void update_notifiers(SockRecord *r)
{
    const bool selected = r->message != 0 && r->events != 0;
    bool want_read = false;
    bool want_write = false;
    if (selected) {
        switch (r->state) {
        case SockState::Listening:
            want_read = r->accept_armed && (r->events & FD_ACCEPT);
            break;
        case SockState::Connected:
            want_read = r->read_armed && !r->close_reported && (r->events & (FD_READ | FD_CLOSE));
            want_write = r->write_armed && (r->events & FD_WRITE);
            break;
        case SockState::Connecting:
            // A connect under way is watched for writability whatever events were selected, since
            // on_writable must see its outcome.
            want_write = true;
            break;
        case SockState::Idle:
            if (r->type != SOCK_STREAM) {
                want_read = r->read_armed && (r->events & FD_READ);
                want_write = r->write_armed && (r->events & FD_WRITE);
            }
            break;
        case SockState::Failed:
            break;
        }
    }
    // Notifiers are only made on the user-interface thread, where the event loop serving them
    // runs; a call on another thread only switches notifiers already made.
    if (want_read && !r->read_notifier && on_ui_thread()) {
        int fd = r->fd;
        r->read_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The notifier is its own context object, so the connection ends when sock_close resets
        // it; the lambda keeps only the number and on_readable looks the record up again.
        QObject::connect(r->read_notifier.get(), &QSocketNotifier::activated,
                         r->read_notifier.get(), [fd] { on_readable(fd); });
    }
    if (want_write && !r->write_notifier && on_ui_thread()) {
        int fd = r->fd;
        r->write_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(r->write_notifier.get(), &QSocketNotifier::activated,
                         r->write_notifier.get(), [fd] { on_writable(fd); });
    }
    // Notifiers once made are kept and toggled with setEnabled rather than destroyed.
    if (r->read_notifier)
        r->read_notifier->setEnabled(want_read);
    if (r->write_notifier)
        r->write_notifier->setEnabled(want_write);
}

// Re-arms after an owner's call.  From another thread the change is queued to the
// user-interface thread and applied only when the socket is still the same one.
void rearm(int s, bool read, bool accept, bool write)
{
    // On the user-interface thread the flags are set directly. Flags are only ORed on, so
    // re-arming never disarms: read=true leaves accept_armed and write_armed as they were.
    if (on_ui_thread()) {
        std::unique_lock<std::mutex> lock(g_mutex);
        SockRecord *r = find_locked(s);
        lock.unlock();
        if (!r)
            return;
        r->read_armed = r->read_armed || read;
        r->accept_armed = r->accept_armed || accept;
        r->write_armed = r->write_armed || write;
        update_notifiers(r);
        return;
    }
    // The generation is read under the lock so the queued call can recognise the same socket.
    uint64_t gen;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        SockRecord *r = find_locked(s);
        if (!r)
            return;
        gen = r->generation;
    }
    // Without an application object no event loop would run the queued call, so the re-arm is
    // dropped.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [s, gen, read, accept, write] {
                // Runs later on the user-interface thread; a closed or reused number fails the
                // generation check, otherwise rearm takes its direct branch.
                if (event_still_current(s, gen))
                    rearm(s, read, accept, write);
            },
            Qt::QueuedConnection);
}

// Makes and registers the record for a new descriptor: Idle, all events armed, no selection. An
// entry already under that number is replaced. The returned pointer is owned by g_sockets.
SockRecord *add_record(int fd, int type)
{
    auto rec = std::make_unique<SockRecord>();
    rec->fd = fd;
    rec->type = type;
    std::lock_guard<std::mutex> lock(g_mutex);
    rec->generation = g_next_generation++;
    SockRecord *raw = rec.get();
    g_sockets[fd] = std::move(rec);
    return raw;
}

// The record stays owned by g_sockets; the pointer holds until sock_close removes it.
SockRecord *lookup(int s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return find_locked(s);
}

// Keeps the other status flags and adds O_NONBLOCK; returns -1 with errno set when either fcntl
// fails.
int set_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

// ---- addresses ----

int sockaddr_from_text(const std::string &ip_in, int port, SockAddr &out)
{
    // Cleared first so every failure leaves an empty address with length 0.
    out = SockAddr{};
    // Empty text, text over 64 characters and ports outside 0..65535, which cannot fit the 16-bit
    // field, are refused before parsing.
    if (port < 0 || port > 65535 || ip_in.empty() || ip_in.size() > 64)
        return 0;
    std::string ip = ip_in;
    // Strips one pair of brackets as in "[::1]"; a bare "[]" is left as it is and then fails to
    // parse.
    if (ip.size() > 2 && ip.front() == '[' && ip.back() == ']')
        ip = ip.substr(1, ip.size() - 2);
    // A std::string can hold an embedded NUL, and c_str() would then parse only the prefix before
    // it, so such text is refused.
    if (ip.find('\0') != std::string::npos)
        return 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&out.storage);
    // IPv4 is tried first; on failure the storage is cleared of anything partly written before
    // IPv6 is tried.
    if (inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        out.length = sizeof(sockaddr_in);
        return 1;
    }
    out = SockAddr{};
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
    if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        out.length = sizeof(sockaddr_in6);
        return 1;
    }
    out = SockAddr{};
    return 0;
}

// The port is masked to 16 bits, so 65536 becomes 0 and 65537 becomes 1; both address and port are
// stored in network order.
SockAddr sockaddr_from_ipv4(uint32_t host_order, int port)
{
    SockAddr out;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&out.storage);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(host_order);
    v4->sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    out.length = sizeof(sockaddr_in);
    return out;
}

int sockaddr_family(const SockAddr &addr)
{
    // An empty address (length 0) reports family 0 whatever the storage holds.
    return addr.length ? addr.storage.ss_family : 0;
}

std::string sockaddr_ip_text(const SockAddr &addr)
{
    // INET6_ADDRSTRLEN fits the longest IPv6 text and so any IPv4 text as well.
    char buf[INET6_ADDRSTRLEN] = {0};
    if (sockaddr_family(addr) == AF_INET) {
        auto *v4 = reinterpret_cast<const sockaddr_in *>(&addr.storage);
        if (inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf))
            return buf;
    } else if (sockaddr_family(addr) == AF_INET6) {
        auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&addr.storage);
        if (inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf))
            return buf;
    }
    return std::string();
}

int sockaddr_port(const SockAddr &addr)
{
    if (sockaddr_family(addr) == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&addr.storage)->sin_port);
    if (sockaddr_family(addr) == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&addr.storage)->sin6_port);
    return 0;
}

SockAddr sockaddr_unmapped(const SockAddr &addr)
{
    if (sockaddr_family(addr) != AF_INET6 || addr.length < sizeof(sockaddr_in6))
        return addr;
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&addr.storage);
    if (!IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
        return addr;
    uint32_t v4 = 0;
    std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
    return sockaddr_from_ipv4(ntohl(v4), ntohs(v6->sin6_port));
}

// Non-IPv4 and empty addresses give 0, the same value as 0.0.0.0.
uint32_t sockaddr_ipv4(const SockAddr &addr)
{
    if (sockaddr_family(addr) != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in *>(&addr.storage)->sin_addr.s_addr);
}

// ---- errors and texts ----

int sock_last_error()
{
    return t_last_error;
}

void sock_set_last_error(int error)
{
    t_last_error = error;
}

// 0 passes through as "no error"; a system error without a row maps to WSABASEERR (10000).
int sock_error_from_errno(int err)
{
    if (err == 0)
        return 0;
    for (const ErrnoEntry &e : kErrnoTable)
        if (e.err == err)
            return e.wsa;
    return WSABASEERR;
}

namespace {

// A numbered text, or "" when no table holds it.
std::string numbered_text(int id)
{
    std::string out;
    text_load_string(id, &out);
    return out;
}

} // namespace

std::string socket_error_text(int error)
{
    // A number with a text of its own uses that text; any other is put into the general form.
    std::string text = numbered_text(error);
    if (!text.empty())
        return text;
    std::string form = numbered_text(6001);
    // If numbered text 6001 is missing too, a built-in form is used.
    if (form.empty())
        form = "[%d] Bilinmeyen Hata";
    // The form holds one %d; anything else in it is printed literally.
    std::string out;
    bool used = false;
    // Only the first "%d" is replaced; any later "%d" or other % sequence is copied as two
    // characters. Example: form "[%d] x" with 10099 gives "[10099] x".
    for (const char *p = form.c_str(); *p; ++p) {
        if (!used && p[0] == '%' && p[1] == 'd') {
            out += std::to_string(error);
            used = true;
            // Skips the 'd' so it is not copied after the number.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// ---- start and stop ----

int net_startup()
{
    // A write to a closed peer reports an error; it never ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    return 1;
}

// Numbers are copied under the lock and closed after its release, because sock_close takes g_mutex
// itself and erases from this map.
void net_cleanup()
{
    std::vector<int> open;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto &kv : g_sockets)
            open.push_back(kv.first);
    }
    for (int s : open)
        sock_close(s);
}

// ---- sockets ----

int sock_create(int family, int type)
{
    // When both family and type are wrong, the family error is the one reported.
    if ((family != AF_INET && family != AF_INET6) || (type != SOCK_STREAM && type != SOCK_DGRAM)) {
        t_last_error = family != AF_INET && family != AF_INET6 ? WSAEAFNOSUPPORT : WSAESOCKTNOSUPPORT;
        return INVALID_SOCKET;
    }
    // The flags make the socket non-blocking from the start, before any sock_async_select, and
    // keep it from passing to programs started with exec.
    int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail_errno();
        return INVALID_SOCKET;
    }
    add_record(fd, type);
    t_last_error = 0;
    return fd;
}

// The record leaves the map under the lock, so from here on queued events and re-arms for it fail
// their generation check.
int sock_close(int s)
{
    std::unique_ptr<SockRecord> rec;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sockets.find(s);
        if (it == g_sockets.end()) {
            t_last_error = WSAENOTSOCK;
            return SOCKET_ERROR;
        }
        rec = std::move(it->second);
        g_sockets.erase(it);
    }
    // Notifiers go before the descriptor does.
    rec->read_notifier.reset();
    rec->write_notifier.reset();
    // The record is already gone when close fails, so the number no longer counts as a socket here
    // in either case.
    if (::close(s) != 0)
        return fail_errno();
    t_last_error = 0;
    return 0;
}

int sock_connect(int s, const SockAddr &addr)
{
    SockRecord *r = lookup(s);
    if (!r) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // Length 0 means an empty address, refused with WSAEFAULT before any system call.
    if (addr.length == 0) {
        t_last_error = WSAEFAULT;
        return SOCKET_ERROR;
    }
    int rc = ::connect(s, reinterpret_cast<const sockaddr *>(&addr.storage), addr.length);
    if (rc == 0) {
        // On immediate success only a stream changes state and posts FD_CONNECT; a connected
        // datagram socket posts nothing here.
        if (r->type == SOCK_STREAM) {
            r->state = SockState::Connected;
            r->read_armed = r->write_armed = true;
            post_event(r, FD_CONNECT, 0);
        }
        update_notifiers(r);
        t_last_error = 0;
        return 0;
    }
    int err = errno;
    // A pending connect returns "would block" as the header promises; the write notifier then
    // reports the outcome through on_writable.
    if (r->type == SOCK_STREAM && (err == EINPROGRESS || err == EAGAIN)) {
        r->state = SockState::Connecting;
        update_notifiers(r);
        t_last_error = WSAEWOULDBLOCK;
        return SOCKET_ERROR;
    }
    if (r->type == SOCK_STREAM && err == ECONNREFUSED) {
        // A refusal known at once arrives like any other: through FD_CONNECT.
        r->state = SockState::Failed;
        post_event(r, FD_CONNECT, WSAECONNREFUSED);
        update_notifiers(r);
        // The caller sees "would block" as for a pending connect and learns of the refusal from
        // the posted event.
        t_last_error = WSAEWOULDBLOCK;
        return SOCKET_ERROR;
    }
    // Other errors, and every error of a datagram connect, return at once and post nothing.
    t_last_error = sock_error_from_errno(err);
    return SOCKET_ERROR;
}

int sock_bind(int s, const SockAddr &addr)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    if (::bind(s, reinterpret_cast<const sockaddr *>(&addr.storage), addr.length) != 0)
        return fail_errno();
    t_last_error = 0;
    return 0;
}

int sock_listen(int s, int backlog)
{
    SockRecord *r = lookup(s);
    if (!r) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // A backlog of 0 or less becomes SOMAXCONN.
    if (::listen(s, backlog > 0 ? backlog : SOMAXCONN) != 0)
        return fail_errno();
    // The state changes only after listen succeeded; accept_armed lets the first waiting client
    // post FD_ACCEPT.
    r->state = SockState::Listening;
    r->accept_armed = true;
    update_notifiers(r);
    t_last_error = 0;
    return 0;
}

int sock_accept(int s, SockAddr *peer)
{
    SockRecord *r = lookup(s);
    if (!r) {
        t_last_error = WSAENOTSOCK;
        return INVALID_SOCKET;
    }
    SockAddr tmp;
    // The length starts as the storage size; accept4 shrinks it to the size of the peer address it
    // wrote.
    tmp.length = sizeof tmp.storage;
    int fd = ::accept4(s, reinterpret_cast<sockaddr *>(&tmp.storage), &tmp.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // errno is saved before rearm, which may call functions that change it.
    int err = errno;
    // Re-armed whether or not a client was taken, so FD_ACCEPT is posted again while clients
    // remain waiting.
    rearm(s, false, true, false);
    if (fd < 0) {
        t_last_error = sock_error_from_errno(err);
        return INVALID_SOCKET;
    }
    if (peer)
        *peer = tmp;
    // The new socket starts Connected with the listener's selection, so it reports FD_READ and
    // FD_WRITE without its own sock_async_select.
    SockRecord *n = add_record(fd, SOCK_STREAM);
    n->state = SockState::Connected;
    n->message = r->message;
    n->events = r->events;
    update_notifiers(n);
    t_last_error = 0;
    return fd;
}

long sock_send(int s, const char *data, std::size_t length)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE on this call, as net_startup
    // also ensures.
    ssize_t n = ::send(s, data, length, MSG_NOSIGNAL);
    int err = errno;
    if (n < 0) {
        t_last_error = sock_error_from_errno(err);
        // Only "would block" re-arms FD_WRITE, so the next writable signal posts it; other
        // failures leave the arming as it was.
        if (t_last_error == WSAEWOULDBLOCK)
            rearm(s, false, false, true);
        return SOCKET_ERROR;
    }
    // A short send means the buffer filled, so FD_WRITE is re-armed as for "would block", e.g.
    // 1000 bytes asked and 600 sent.
    if (static_cast<std::size_t>(n) < length)
        rearm(s, false, false, true);
    t_last_error = 0;
    return static_cast<long>(n);
}

long sock_sendto(int s, const char *data, std::size_t length, const SockAddr &to)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    ssize_t n = ::sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to.storage), to.length);
    int err = errno;
    if (n < 0) {
        t_last_error = sock_error_from_errno(err);
        if (t_last_error == WSAEWOULDBLOCK)
            rearm(s, false, false, true);
        return SOCKET_ERROR;
    }
    // Unlike sock_send, a successful count is returned without re-arming FD_WRITE.
    t_last_error = 0;
    return static_cast<long>(n);
}

long sock_recv(int s, char *data, std::size_t length)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // Every recv, even a failed one or one returning 0, re-arms FD_READ so the next readable
    // signal posts it; 0 from a stream means the peer closed.
    ssize_t n = ::recv(s, data, length, 0);
    int err = errno;
    rearm(s, true, false, false);
    if (n < 0) {
        t_last_error = sock_error_from_errno(err);
        return SOCKET_ERROR;
    }
    t_last_error = 0;
    return static_cast<long>(n);
}

long sock_recvfrom(int s, char *data, std::size_t length, SockAddr *from)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    SockAddr tmp;
    // As in sock_accept, the length starts at the storage size and recvfrom shrinks it.
    tmp.length = sizeof tmp.storage;
    ssize_t n = ::recvfrom(s, data, length, 0, reinterpret_cast<sockaddr *>(&tmp.storage), &tmp.length);
    int err = errno;
    rearm(s, true, false, false);
    if (n < 0) {
        t_last_error = sock_error_from_errno(err);
        return SOCKET_ERROR;
    }
    // from is written only on success.
    if (from)
        *from = tmp;
    t_last_error = 0;
    return static_cast<long>(n);
}

int sock_shutdown(int s, int how)
{
    if (!lookup(s)) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // Any value other than 0 and 1 shuts down both directions.
    int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(s, h) != 0)
        return fail_errno();
    t_last_error = 0;
    return 0;
}

// One end's address of a socket, through getsockname or getpeername.
static int socket_end_address(int s, SockAddr &out, int (*query)(int, sockaddr *, socklen_t *))
{
    // On failure out is left empty with length 0 rather than half filled.
    out = SockAddr{};
    out.length = sizeof out.storage;
    if (query(s, reinterpret_cast<sockaddr *>(&out.storage), &out.length) != 0) {
        out = SockAddr{};
        return fail_errno();
    }
    t_last_error = 0;
    return 0;
}

int sock_local_address(int s, SockAddr &out)
{
    return socket_end_address(s, out, ::getsockname);
}

int sock_peer_address(int s, SockAddr &out)
{
    return socket_end_address(s, out, ::getpeername);
}

int sock_set_option(int s, int level, int name, int value)
{
    // value is passed as an int, so only int-valued options fit; no record is looked up, so any
    // descriptor is accepted.
    if (::setsockopt(s, level, name, &value, sizeof value) != 0)
        return fail_errno();
    t_last_error = 0;
    return 0;
}

int sock_set_keepalive(int s)
{
    return sock_set_option(s, SOL_SOCKET, SO_KEEPALIVE, 1);
}

int sock_async_select(int s, int message, int events)
{
    SockRecord *r = lookup(s);
    if (!r) {
        t_last_error = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    if (set_nonblocking(s) != 0)
        return fail_errno();
    // Either zero turns both off, e.g. (s, 1025, 0) leaves message 0 and events 0, which
    // update_notifiers reads as not selected.
    r->message = events ? message : 0;
    r->events = message ? events : 0;
    // Conditions that already hold are reported again.
    r->read_armed = r->accept_armed = r->write_armed = true;
    update_notifiers(r);
    t_last_error = 0;
    return 0;
}

int sock_is_open(int s)
{
    return lookup(s) ? 1 : 0;
}

// An unknown or closed number gives 0, which add_record never hands out since generations start at
// 1.
uint64_t sock_generation(int s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    SockRecord *r = find_locked(s);
    return r ? r->generation : 0;
}
