/*
 * Runs each SSL link's OpenSSL handshake, writes and reads on a worker thread of its own, so the
 * owner sees what looks like an ordinary asynchronous socket. ssl_start builds the context and SSL
 * object, adds the link to g_links and starts worker. From then on the owner fills outgoing
 * through ssl_write and drains incoming through ssl_read, while the worker posts the same connect
 * and socket messages the socket layer would. The list, both buffers, read_posted and
 * prompt_cancel are shared under ssl_mutex; stop and state are atomics read without it. A link
 * ends by being taken out of the list with unlist and passed to destroy, which stops and joins the
 * worker before freeing the OpenSSL objects.
 */
#include "irc/ssl/ssl_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "model/connection.h"
#include "core/numbered_texts.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/link/connect.h"
#include "irc/ssl/ssl_checks.h"
#include "platform/app_messages.h"
#include "platform/sockets.h"
#include "platform/worker.h"
#include "irc/ssl/ssl_entry_points.inc"

// Taken only for short sections. destroy and post_end release it before they wait or join, because
// the worker takes it on every pass and would otherwise block forever.
std::mutex ssl_mutex;

namespace {

// Appended in order; guarded by ssl_mutex.
std::vector<std::unique_ptr<SslLink>> g_links;

// SSL_CTX_ctrl and SSL_ctrl commands.
constexpr int kCtrlOptions = 32;
constexpr int kCtrlMode = 33;
constexpr int kCtrlSessCacheMode = 44;
constexpr int kCtrlSetTlsextHostname = 55;
// Or-ed into the context's mode in ssl_start. Partial writes let SSL_write return a count below
// the length, and worker erases just that many bytes. A moving write buffer lets a retried
// SSL_write pass a different pointer, which matters because each pass copies outgoing into a new
// string.
constexpr long kModeFlags = 1 | 2 | 4; // partial writes, moving write buffer, auto-retry

// Server links use the server messages, and any other owner type uses the script ones. worker
// picks its two messages once, through these helpers.
int message_connect(int owner) { return owner == kSslOwnerServer ? WM_APP_SERVER_CONNECTED : WM_APP_SCRIPT_UDP; }
int message_socket(int owner) { return owner == kSslOwnerServer ? WM_APP_SERVER_SOCKET : WM_APP_SCRIPT_SOCK_EVENT; }

// Posts to the main thread in the socket layer's form: the socket number, plus the event and error
// packed with WSAMAKESELECTREPLY. An owner therefore handles an SSL link exactly like a plain
// socket.
void post(SslLink* link, int message, int event, int error)
{
    post_app_message(message, static_cast<uintptr_t>(link->socket), WSAMAKESELECTREPLY(event, error));
}

// Adds 1 to the link's eventfd counter so that a worker blocked in wait_io returns at once. A link
// whose eventfd was never made is skipped. A failed write is ignored, since the worker still wakes
// within kSslIdleMs.
void wake(SslLink* link)
{
    if (link->wake_fd >= 0) {
        uint64_t one = 1;
        ssize_t r = ::write(link->wake_fd, &one, sizeof one);
        (void)r;
    }
}

// Waits for the socket (reading or writing as OpenSSL wants) or the wake
// event, at most the idle time. Without `socket_too` only the wake event
// ends the wait early (the owner has not taken what was read).
void wait_io(SslLink* link, bool want_write, bool socket_too = true)
{
    // The wake event is always fds[0]. When socket_too is false, poll is given a count of 1, so
    // only the wake event is watched.
    pollfd fds[2] = {{link->wake_fd, POLLIN, 0},
                     {link->socket, static_cast<short>(want_write ? POLLOUT : POLLIN), 0}};
    // Only a wake drains the eventfd, and the read resets its counter to zero. A socket event or
    // the kSslIdleMs timeout simply returns, and the caller retries.
    if (::poll(fds, socket_too ? 2 : 1, kSslIdleMs) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t v = 0;
        ssize_t r = ::read(link->wake_fd, &v, sizeof v);
        (void)r;
    }
}

// The link has ended (the server closed it, or a read or write failed): the
// end is told once the owner has taken every byte read before it, as a
// closed socket gives its last bytes before it reads as closed. Nothing is
// told when the link is being closed meanwhile.
void post_end(SslLink* link, int message, int event)
{
    // Checks incoming under the lock but waits outside it, so ssl_read can take the bytes and wake
    // this loop.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(ssl_mutex);
            if (link->incoming.empty())
                break;
        }
        // A close in progress, with stop set by destroy, ends the wait and posts nothing.
        if (link->stop.load())
            return;
        wait_io(link, false, false);
    }
    if (!link->stop.load())
        post(link, message, event, WSAEDISCON);
}

// These results mean "retry once the socket or a callback is ready", not failure.
bool is_want(int e)
{
    return e == kSslErrorWantRead || e == kSslErrorWantWrite || e == kSslErrorWantX509Lookup ||
           e == kSslErrorWantConnect || e == kSslErrorWantAccept;
}

// The per-link thread body. While state is 1 it repeats SSL_connect until the call succeeds (state
// 2, FD_CONNECT without error), needs I/O (wait, then retry) or fails (FD_CONNECT with WSAEDISCON,
// and the thread ends). In state 2, each pass writes a snapshot of outgoing and then reads one
// chunk if there is room. It sleeps only when nothing was read. It returns as soon as stop is seen
// and leaves all cleanup to destroy.
void worker(SslLink* link)
{
    const int connect_msg = message_connect(link->owner_type);
    const int socket_msg = message_socket(link->owner_type);
    while (!link->stop.load()) {
        if (link->state.load() == 1) {
            int r = ssl_api.SSL_connect(link->ssl);
            int e = r == 1 ? kSslErrorNone : ssl_api.SSL_get_error(link->ssl, r);
            // Checked after the call, so a stop set while SSL_connect was running posts nothing.
            if (link->stop.load())
                return;
            if (e == kSslErrorNone) {
                // Set before the post, so an owner handling FD_CONNECT finds the link running.
                // destroy also relies on state 2 to decide whether to flush and shut down.
                link->state = 2;
                post(link, connect_msg, FD_CONNECT, 0);
                continue;
            }
            if (is_want(e)) {
                wait_io(link, e == kSslErrorWantWrite);
                continue;
            }
            post(link, connect_msg, FD_CONNECT, WSAEDISCON);
            return;
        }
        // Running: write what the owner gave, then read what came.
        std::string out;
        {
            std::lock_guard<std::mutex> lock(ssl_mutex);
            // A copy, so SSL_write runs without the lock. ssl_write may append meanwhile, and
            // erasing only the r bytes written keeps those appends.
            out = link->outgoing;
        }
        bool want_write = false;
        if (!out.empty()) {
            int r = ssl_api.SSL_write(link->ssl, out.data(), static_cast<int>(out.size()));
            if (r > 0) {
                {
                    std::lock_guard<std::mutex> lock(ssl_mutex);
                    link->outgoing.erase(0, static_cast<std::size_t>(r));
                }
                // Each successful write posts FD_WRITE, so an owner held back by ssl_write_room
                // learns that room may have opened.
                post(link, socket_msg, FD_WRITE, 0);
            } else {
                int e = ssl_api.SSL_get_error(link->ssl, r);
                if (!is_want(e)) {
                    post_end(link, socket_msg, FD_WRITE);
                    return;
                }
                // A want result leaves the data in outgoing for the next pass. WantWrite makes the
                // later wait poll for POLLOUT.
                want_write = e == kSslErrorWantWrite;
            }
        }
        bool room;
        {
            std::lock_guard<std::mutex> lock(ssl_mutex);
            // Backpressure: once kSslInLimit or more bytes are unread, the worker stops reading.
            // The wait below then watches only the wake event until ssl_read makes room.
            room = link->incoming.size() < kSslInLimit;
        }
        bool more = false;
        if (room) {
            char buf[kSslReadChunk];
            int r = ssl_api.SSL_read(link->ssl, buf, sizeof buf);
            if (r > 0) {
                bool post_now = false;
                {
                    std::lock_guard<std::mutex> lock(ssl_mutex);
                    link->incoming.append(buf, static_cast<std::size_t>(r));
                    // read_posted allows only one FD_READ until ssl_read empties incoming. For
                    // example, if three chunks arrive before the owner reads, FD_READ is posted
                    // once and the owner drains all three.
                    if (!link->read_posted) {
                        link->read_posted = 1;
                        post_now = true;
                    }
                }
                if (post_now)
                    post(link, socket_msg, FD_READ, 0);
                // A read that got bytes loops again without waiting, because OpenSSL may already
                // hold decrypted data that poll on the socket would not show.
                more = true;
            } else {
                int e = ssl_api.SSL_get_error(link->ssl, r);
                if (!is_want(e)) {
                    // A clean close by the server ends the link like a reset.
                    post_end(link, socket_msg, FD_READ);
                    return;
                }
                want_write = want_write || e == kSslErrorWantWrite;
            }
        }
        if (link->stop.load())
            return;
        if (!more) {
            bool pending;
            {
                std::lock_guard<std::mutex> lock(ssl_mutex);
                // After a pass with no read, the wait is skipped only when outgoing still has data
                // and the write was not blocked, so a partly written buffer goes on at once.
                pending = !link->outgoing.empty() && !want_write;
            }
            if (!pending)
                wait_io(link, want_write, room || want_write);
        }
    }
}

// Frees a link whose worker is no longer running; the caller holds no lock.
void destroy(std::unique_ptr<SslLink> link)
{
    if (!link)
        return;
    // Set before the wake and the join, so the worker returns at its next check of stop.
    link->stop = 1;
    {
        // The worker sets it when it opens a prompt: a prompt opened after
        // this sees the stop instead.
        std::lock_guard<std::mutex> lock(ssl_mutex);
        if (link->prompt_cancel)
            link->prompt_cancel->store(1);
    }
    // Wakes a worker sleeping in wait_io, which would otherwise return only after kSslIdleMs.
    wake(link.get());
    if (link->thread.joinable())
        link->thread.join();
    if (link->ssl) {
        if (link->state.load() == 2) {
            // What the owner wrote last, the QUIT line before a close say,
            // still goes out: the worker may have stopped before taking it.
            std::string out;
            {
                std::lock_guard<std::mutex> lock(ssl_mutex);
                out.swap(link->outgoing);
            }
            std::size_t done = 0;
            while (done < out.size()) {
                // Runs on the caller's thread after the join, so nothing else touches the SSL
                // object. The loop stops at the first result of 0 or less.
                const int r = ssl_api.SSL_write(link->ssl, out.data() + done, static_cast<int>(out.size() - done));
                if (r <= 0)
                    break;
                done += static_cast<std::size_t>(r);
            }
            // The close notice goes out only after a finished handshake. A link still in its
            // handshake is freed without one.
            ssl_api.SSL_shutdown(link->ssl);
        }
        ssl_api.SSL_free(link->ssl);
    }
    if (link->context)
        ssl_api.SSL_CTX_free(link->context);
    if (link->wake_fd >= 0)
        ::close(link->wake_fd);
}

// Removes the socket's link from g_links under the lock and hands over ownership. It returns null
// when there is none, which destroy accepts.
std::unique_ptr<SslLink> unlist(int socket)
{
    std::lock_guard<std::mutex> lock(ssl_mutex);
    auto it = std::find_if(g_links.begin(), g_links.end(), [socket](const auto& l) { return l->socket == socket; });
    if (it == g_links.end())
        return nullptr;
    std::unique_ptr<SslLink> link = std::move(*it);
    g_links.erase(it);
    return link;
}

// Frees the link first. Then, only for a server owner that is not quiet and still has a connection
// on the socket, it prints numbered text 5158 in that connection's status window.
void start_failed(std::unique_ptr<SslLink> link, int socket, int owner_type, bool quiet)
{
    destroy(std::move(link));
    if (quiet || owner_type != kSslOwnerServer)
        return;
    Connection* conn = conn_by_socket(socket);
    if (conn)
        echo_line(link_status_window(conn), std::string_view(text_load_string(5158)), kColorInfoText);
}

} // namespace

// Linear search by socket number. Every caller in this file holds ssl_mutex around both the search
// and its use of the result.
SslLink* ssl_link_of_socket(int socket)
{
    for (const auto& l : g_links)
        if (l->socket == socket)
            return l.get();
    return nullptr;
}

// Linear search by SSL object pointer; returns null when no link has it.
SslLink* ssl_link_of_ssl(const SSL* ssl)
{
    for (const auto& l : g_links)
        if (l->ssl == ssl)
            return l.get();
    return nullptr;
}

int ssl_start(int socket, int owner_type, const std::string& host, int port)
{
    if (!ssl_available() || socket < 0)
        return 0;
    // Read before anything can wait for the user, so that later the code can tell whether the
    // number still names the same socket.
    const uint64_t generation = sock_generation(socket);
    // A socket number that a new connection reuses must not keep the old link.
    destroy(unlist(socket));
    auto link = std::make_unique<SslLink>();
    link->owner_type = owner_type;
    link->state = 1;
    link->socket = socket;
    link->host = host;
    link->port = port;
    SslApi& a = ssl_api;
    link->context = a.SSL_CTX_new(a.TLS_client_method());
    if (!link->context) {
        start_failed(std::move(link), socket, owner_type, false);
        return 0;
    }
    a.SSL_CTX_ctrl(link->context, kCtrlMode, kModeFlags, nullptr);
    a.SSL_CTX_ctrl(link->context, kCtrlSessCacheMode, 0, nullptr);
    a.SSL_CTX_set_verify(link->context, kSslVerifyPeer | kSslVerifyClientOnce, ssl_verify_callback);
    a.SSL_CTX_ctrl(link->context, kCtrlOptions, 0xFFF, nullptr);
    a.SSL_CTX_set_default_passwd_cb(link->context, ssl_passphrase_callback);
    a.SSL_CTX_set_default_passwd_cb_userdata(link->context, nullptr);
    const int loaded = ssl_ctx_load_certificates(link.get(), link->context);
    // Asking for the key's pass phrase waits for the user: the socket may
    // have been closed meanwhile, and its number taken by the next attempt.
    if (sock_generation(socket) != generation) {
        // Uses destroy rather than start_failed, so no message is shown for a socket that no
        // longer belongs to this attempt.
        destroy(std::move(link));
        return -1;
    }
    if (!loaded) {
        // The failure is shown already.
        start_failed(std::move(link), socket, owner_type, true);
        return 0;
    }
    // A server socket whose connection has gone by now gets no link.
    if (owner_type == kSslOwnerServer && !conn_by_socket(socket)) {
        start_failed(std::move(link), socket, owner_type, true);
        return 0;
    }
    link->ssl = a.SSL_new(link->context);
    // Non-blocking, so wake never stalls the main thread. Close-on-exec keeps the descriptor out
    // of child processes.
    link->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!link->ssl || link->wake_fd < 0) {
        start_failed(std::move(link), socket, owner_type, false);
        return 0;
    }
    a.SSL_set_connect_state(link->ssl);
    a.SSL_set_fd(link->ssl, socket);
    // The server's name for servers that host several (not for addresses).
    SockAddr probe;
    if (!host.empty() && !sockaddr_from_text(host, 0, probe))
        a.SSL_ctrl(link->ssl, kCtrlSetTlsextHostname, 0, const_cast<char*>(host.c_str()));
    // The socket is the worker's now: no notices to the main thread.
    sock_async_select(socket, 0, 0);
    // Taken before the move into g_links, where the unique_ptr owns the link from then on.
    SslLink* raw = link.get();
    {
        std::lock_guard<std::mutex> lock(ssl_mutex);
        g_links.push_back(std::move(link));
    }
    try {
        // The thread starts only after the link is listed, so lookups by socket already find it.
        raw->thread = std::thread(worker, raw);
    } catch (...) {
        // std::thread throws when no thread can be made. The link is taken back out of the list
        // before it is freed.
        start_failed(unlist(socket), socket, owner_type, false);
        return 0;
    }
    return 1;
}

// Only queues: it appends to outgoing under the lock and wakes the worker. It never waits on the
// network and reports the whole length as taken. ssl_write_room is what limits how much can pile
// up.
long ssl_write(int socket, const char* data, long length)
{
    // Zero or negative lengths are returned unchanged, before any other check.
    if (length <= 0)
        return length;
    if (!data)
        return -3;
    if (!ssl_available())
        return -2;
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    if (!link)
        return -2;
    link->outgoing.append(data, static_cast<std::size_t>(length));
    wake(link);
    return length;
}

// Lets a link's owner hold its lines back once kSslOutLimit bytes are waiting, as it would behind
// a full socket buffer.
int ssl_write_room(int socket)
{
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    return link && link->outgoing.size() >= kSslOutLimit ? 0 : 1;
}

// Moves up to size bytes from the front of incoming. Emptying incoming clears read_posted, so the
// worker's next chunk posts FD_READ again. The wake lets a worker stalled at kSslInLimit resume
// reading, and lets post_end see that the buffer is drained.
long ssl_read(int socket, char* buffer, long size)
{
    if (size <= 0)
        return 0;
    if (!buffer)
        return -3;
    if (!ssl_available())
        return -2;
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    if (!link)
        return -2;
    std::size_t n = std::min(link->incoming.size(), static_cast<std::size_t>(size));
    link->incoming.copy(buffer, n);
    link->incoming.erase(0, n);
    if (link->incoming.empty())
        link->read_posted = 0;
    wake(link);
    return static_cast<long>(n);
}

// Sets read_posted itself, so the worker does not post a second FD_READ for the same bytes.
void ssl_post_waiting_read(int socket)
{
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    if (!link || link->incoming.empty())
        return;
    link->read_posted = 1;
    post(link, message_socket(link->owner_type), FD_READ, 0);
}

void ssl_close_for_socket(int socket)
{
    destroy(unlist(socket));
}

// Swaps the whole list out under the lock, then destroys each link without the lock, because
// destroy joins workers that take it.
void ssl_free_all_links()
{
    std::vector<std::unique_ptr<SslLink>> all;
    {
        std::lock_guard<std::mutex> lock(ssl_mutex);
        all.swap(g_links);
    }
    for (auto& l : all)
        destroy(std::move(l));
}

// Reads the flag under ssl_mutex, so the link cannot be unlisted and freed during the check.
int ssl_link_rejected(int socket)
{
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    return link && link->rejected_by_user.load() ? 1 : 0;
}

int ssl_link_prompt_open(int socket)
{
    std::lock_guard<std::mutex> lock(ssl_mutex);
    SslLink* link = ssl_link_of_socket(socket);
    return link && link->prompt_open.load() ? 1 : 0;
}
