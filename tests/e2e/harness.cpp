/*
 * Runs end-to-end tests against real processes: an X server, a private IRC server and the program
 * under test are each started with posix_spawn, with their output going to a log file inside a
 * TempDir that is deleted when the TempDir is destroyed. LineSocket reads CRLF lines from a
 * non-blocking socket into a buffer and records every line in a history, which saw and count
 * search with regular expressions. Peer logs in as an IRC client over a LineSocket. ScriptedServer
 * accepts links on an ephemeral port so a test can play the server side. KestProgram keeps its
 * settings in memory until start writes them as INI files and launches the binary; stop and its
 * destructor fail the test when the output log holds a sanitizer report.
 */
#include "e2e/harness.h"
#include "support/free_port.h"
#include "support/listener_owner.h"
#include "support/test_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

// The process environment, copied by ChildProcess::start as the base for each child's environment.
extern char** environ;

namespace e2e {

// An absolute path, because posix_spawn does not search PATH; server_available checks it so tests
// can skip when it is absent.
const char* const kServerBinary = "/usr/sbin/ngircd";

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative poll timeout would block forever; a deadline already past gives
// 0, so poll only checks and returns.
int ms_left(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Port 0 leaves the choice to bind; both port and address are put in network byte order.
sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// True when something accepts connections on 127.0.0.1:port.
bool port_accepts(int port)
{
    // A blocking socket, so connect returns only once the connection is accepted or refused;
    // close-on-exec keeps the probe out of spawned children.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Lines longer than this from a peer are a fault of the other side; the
// reader stops growing its buffer there.
constexpr std::size_t kMaxBuffered = 1 << 20;

} // namespace

// Checks only that the file is executable by this process, not that it runs.
bool server_available()
{
    return ::access(kServerBinary, X_OK) == 0;
}


// ---- Files ----

TempDir::TempDir(const std::string& tag)
{
    // The name joins tag, pid and a random number below one million; create_directory fails on an
    // existing name, so up to 100 names are tried, and path_ stays empty if all fail, which
    // IrcServer::start and KestProgram::start check.
    std::random_device rd;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
        fs::path p = fs::temp_directory_path() /
                     ("kest-e2e-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            path_ = p;
    }
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    if (!path_.empty())
        fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // A missing or unreadable file gives the same empty string as an empty file, so polling
    // callers treat both as "not there yet".
    if (!in)
        return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const fs::path& p, const std::string& text)
{
    std::error_code ec;
    // Parent directories are made first, so a write into a fresh subdirectory works; the result
    // reflects only the stream state after writing.
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool wait_for_file_text(const fs::path& p, const std::string& needle, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The do-while reads at least once, so ms of 0 still checks the file; each 50 ms pass rereads
    // the whole file.
    do {
        if (read_file(p).find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return false;
}

// ---- Processes ----

ChildProcess::~ChildProcess()
{
    kill_now();
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra,
                         const fs::path& log)
{
    // Refuses while a child is still tracked, so one object never holds two pids.
    if (pid_ > 0 || argv.empty())
        return false;
    std::vector<std::string> env;
    // A parent variable is left out when an env_extra entry has the same name; the comparison
    // includes the '=', so "HOME=/x" replaces HOME but not HOMEDIR. The extra entries are then
    // appended.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        for (const std::string& x : env_extra) {
            std::size_t eq = x.find('=');
            if (eq != std::string::npos && v.compare(0, eq + 1, x, 0, eq + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            env.push_back(v);
    }
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    // argv is copied so data() gives mutable char pointers; args and env are not resized after
    // that, so av and ev stay valid through posix_spawn.
    std::vector<std::string> args = argv;
    std::vector<char*> av, ev;
    for (std::string& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    for (std::string& e : env)
        ev.push_back(e.data());
    ev.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // stdin reads /dev/null, and stdout truncates the log with mode 0600; stderr is then
    // duplicated from stdout, so both streams go into one file in order.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    pid_ = pid;
    // -1 marks the exit status as not yet known for the new child.
    status_code_ = -1;
    return true;
}

bool ChildProcess::running()
{
    // wait_exit(0) reaps without blocking, and returns -1 only while the child is still alive, so
    // a finished child is reaped here as a side effect.
    return wait_exit(0) == -1 && pid_ > 0;
}

namespace {

// Whether the X server listens on its socket: the file is made when it
// binds, a moment before it takes connections.
bool x_socket_listens(const fs::path& sock)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = sock.string();
    // The path and its terminating NUL must fit in sun_path; a longer one is reported as not
    // listening.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The socket file appears at bind time, but connect succeeds only after listen, so this tells
    // a ready server from one that is starting.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Tries display numbers from first to first+199 and skips those with a lock file or a socket. It
// returns ":N" once the child owns the display, or an empty string when spawning fails or no
// number works.
std::string start_xvfb(ChildProcess& xvfb, const fs::path& log, int first)
{
    for (int n = first; n < first + 200; ++n) {
        const std::string num = std::to_string(n);
        const fs::path lock = "/tmp/.X" + num + "-lock";
        const fs::path sock = "/tmp/.X11-unix/X" + num;
        if (fs::exists(lock) || fs::exists(sock))
            continue;
        // No reset when the last client goes: a probe or a short helper
        // that ends would otherwise start a reset while the next connects.
        if (!xvfb.start({"/usr/bin/Xvfb", ":" + num, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                        {}, log))
            return std::string();
        // Ours once its socket is there and the lock names it; another
        // server's lock makes it exit at once.
        for (auto end = Clock::now() + std::chrono::milliseconds(kWaitMs); Clock::now() < end && xvfb.running();) {
            // The lock file is read as a decimal pid; empty or missing text parses to 0, which
            // never equals a running child's pid, so the loop keeps waiting.
            if (fs::exists(sock) && std::strtol(read_file(lock).c_str(), nullptr, 10) == xvfb.pid() &&
                x_socket_listens(sock))
                return ":" + num;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // SIGTERM with a two-second grace, then SIGKILL, before the next number is tried.
        xvfb.stop(2000);
    }
    return std::string();
}

bool ChildProcess::signal(int sig)
{
    if (pid_ <= 0)
        return false;
    // False also when the signal cannot be delivered, for example when the pid has already been
    // reaped.
    return ::kill(pid_, sig) == 0;
}

// Returns -1 while the child runs past ms. Otherwise it returns WEXITSTATUS for a normal exit, or
// -2 when a signal ended the child or it was already reaped elsewhere (ECHILD). After reaping,
// pid_ is -1, so later calls return the cached status_code_. The check repeats every 20 ms.
int ChildProcess::wait_exit(int ms)
{
    if (pid_ <= 0)
        return status_code_;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            status_code_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            pid_ = -1;
            return status_code_;
        }
        if (Clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A return of -1 means the child ignored SIGTERM for grace_ms and was killed with SIGKILL;
// otherwise it is the code from wait_exit.
int ChildProcess::stop(int grace_ms)
{
    if (pid_ <= 0)
        return status_code_;
    signal(SIGTERM);
    int code = wait_exit(grace_ms);
    if (code == -1 && pid_ > 0) {
        kill_now();
        return -1;
    }
    return code;
}

// waitpid blocks until the killed child is reaped, so no zombie remains; the status is always
// recorded as -2.
void ChildProcess::kill_now()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_code_ = -2;
}

// ---- The private IRC server ----

IrcServer::IrcServer() : dir_("ircd") {}

IrcServer::~IrcServer()
{
    // No SIGTERM grace in the destructor: the server is killed and reaped at once.
    proc_.kill_now();
}

// Makes up to three tries under one shared deadline of ms. Each try takes a fresh port (and a
// fresh SSL port when enabled), rewrites the config and spawns the server. It succeeds only when
// own_ports_accept confirms that this child listens on them. A failed try kills the child before
// the next.
bool IrcServer::start(int ms)
{
    if (dir_.path().empty() || !server_available())
        return false;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_port();
        // A zero port from free_port ends start with false rather than writing a config without a
        // port.
        if (!port_)
            return false;
        const fs::path& d = dir_.path();
        write_file(d / "motd", "e2e test server\n");
        std::ostringstream conf;
        conf << "[Global]\n"
             << "Name = " << kName << "\n"
             << "Info = Kest end-to-end tests\n"
             << "AdminInfo1 = Kest tests\n"
             << "AdminInfo2 = 127.0.0.1\n"
             << "AdminEMail = tests@localhost\n"
             << "Listen = 127.0.0.1\n"
             << "Ports = " << port_ << "\n"
             << "MotdFile = " << (d / "motd").string() << "\n"
             << "PidFile = " << (d / "ngircd.pid").string() << "\n"
             << "[Limits]\n"
             << "MaxConnectionsIP = 0\n"
             << "MaxNickLength = 30\n"
             << "MaxJoins = 0\n"
             << "ConnectRetry = 60\n"
             // A test busy with one socket for minutes (a DCC send of
             // gigabytes on a loaded machine) leaves its peer's link
             // unread: the server must not drop it for a missed PING.
             << "PingTimeout = 900\n"
             << "PongTimeout = 300\n"
             << "[Options]\n"
             << "PAM = no\n"
             << "Ident = " << (ident ? "yes" : "no") << "\n"
             << "DNS = " << (ident ? "yes" : "no") << "\n"
             << "RequireAuthPing = no\n"
             << "SyslogFacility = \n";
        // Present only after enable_ssl has set the certificate paths, so enable_ssl must come
        // before start.
        if (!ssl_cert_.empty()) {
            ssl_port_ = free_port();
            conf << "[SSL]\n"
                 << "CertFile = " << ssl_cert_.string() << "\n"
                 << "KeyFile = " << ssl_key_.string() << "\n"
                 << "Ports = " << ssl_port_ << "\n";
        }
        write_file(d / "ngircd.conf", conf.str());
        // Started by root, the server drops to "nobody"; its pid file must
        // stay writable for it.
        if (::geteuid() == 0 && ::chown(d.c_str(), 65534, 65534) != 0)
            ::chmod(d.c_str(), 0777);
        // --nodaemon keeps the server as the spawned child, so its pid, waitpid and the log
        // redirection all apply to it.
        if (!proc_.start({kServerBinary, "--nodaemon", "--config", (d / "ngircd.conf").string()}, {},
                         d / "ngircd.log"))
            return false;
        while (Clock::now() < end) {
            if (own_ports_accept())
                return true;
            if (!proc_.running())
                break;  // the port was taken meanwhile, or a bad start: try again
            // With two ports, the server stays up on the one it could bind
            // when another program took the other meanwhile: try again too.
            if (read_file(d / "ngircd.log").find("Can't bind socket") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        proc_.kill_now();
        // When the deadline has passed, there is no further try even if tries remain.
        if (Clock::now() >= end)
            break;
    }
    return false;
}

void IrcServer::enable_ssl(const fs::path& cert, const fs::path& key)
{
    // The copies live in the server's own directory; the config written by start names these
    // paths, not the originals.
    ssl_cert_ = dir_.path() / "server-cert.pem";
    ssl_key_ = dir_.path() / "server-key.pem";
    write_file(ssl_cert_, read_file(cert));
    write_file(ssl_key_, read_file(key));
    // The server drops to "nobody" before it reads them.
    ::chmod(ssl_cert_.c_str(), 0644);
    ::chmod(ssl_key_.c_str(), 0644);
}

// The server takes links on its ports, and it is this server that listens
// there, not another program that took a port the server could not bind.
bool IrcServer::own_ports_accept()
{
    // A port of 0 is skipped, so ssl_port_ counts only when SSL was enabled; each other port must
    // accept a connection and be held by proc_'s pid.
    for (int port : {port_, ssl_port_})
        if (port && !(port_accepts(port) && listener_owner::port_is_held_by(proc_.pid(), port)))
            return false;
    return true;
}

void IrcServer::stop()
{
    proc_.stop(5000);
    // After the process is gone, this waits up to kWaitMs until the main port refuses connections,
    // so a following restart can bind it again.
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (port_ && port_accepts(port_) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool IrcServer::restart(int ms)
{
    // Needs an earlier successful start: it reuses the written config and so the same ports.
    if (!port_ || dir_.path().empty() || !server_available())
        return false;
    stop();
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    const fs::path& d = dir_.path();
    // Respawns until the deadline, with 200 ms between tries, since the old ports may stay busy
    // for a while after stop.
    while (Clock::now() < end) {
        if (!proc_.start({kServerBinary, "--nodaemon", "--config", (d / "ngircd.conf").string()}, {},
                         d / "ngircd.log"))
            return false;
        while (Clock::now() < end) {
            if (own_ports_accept())
                return true;
            if (!proc_.running())
                break;  // the port is still held by the old links: try again
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        proc_.kill_now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string IrcServer::log() const
{
    // Empty when the server never wrote a log.
    return read_file(dir_.path() / "ngircd.log");
}

// ---- Lines ----

std::string IrcLine::nick() const
{
    // The part before '!', or the whole prefix when there is none, as with a server name.
    return prefix.substr(0, prefix.find('!'));
}

// Splits an IRC line into an optional ":prefix", the command and at most 64 parameters, where a
// parameter starting with ':' takes the rest of the line. Example: ":a!b@c PRIVMSG #x :hi there"
// gives prefix "a!b@c", command "PRIVMSG" and params {"#x", "hi there"}.
IrcLine parse_irc_line(const std::string& raw)
{
    IrcLine l;
    l.raw = raw;
    std::size_t i = 0;
    if (i < raw.size() && raw[i] == ':') {
        std::size_t sp = raw.find(' ', i);
        // A prefix with no space after it takes the rest of the line, leaving command and params
        // empty.
        l.prefix = raw.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
        i = sp == std::string::npos ? raw.size() : sp + 1;
    }
    while (i < raw.size() && raw[i] == ' ')
        ++i;
    std::size_t sp = raw.find(' ', i);
    l.command = raw.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    i = sp == std::string::npos ? raw.size() : sp + 1;
    // Runs of spaces between parameters are skipped; parsing stops at 64 parameters and drops the
    // rest.
    while (i < raw.size() && l.params.size() < 64) {
        if (raw[i] == ' ') {
            ++i;
            continue;
        }
        if (raw[i] == ':') {
            l.params.push_back(raw.substr(i + 1));
            break;
        }
        sp = raw.find(' ', i);
        l.params.push_back(raw.substr(i, sp == std::string::npos ? std::string::npos : sp - i));
        i = sp == std::string::npos ? raw.size() : sp + 1;
    }
    return l;
}

// ---- Line sockets ----

LineSocket::~LineSocket()
{
    close();
}

void LineSocket::close()
{
    // Safe to call twice: fd_ becomes -1, so a second call does nothing.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void LineSocket::adopt(int fd)
{
    // Unlike connect_to, this also clears history_, so a reused socket shows only the new link's
    // lines.
    close();
    buf_.clear();
    eof_ = false;
    history_.clear();
    fd_ = fd;
}

// Searches the history first, so lines that earlier reads already consumed still count, and the
// same line can be found again by later calls. Only then does it read new lines for up to ms. The
// pattern may match anywhere in a line.
bool LineSocket::saw(const std::string& pattern, int ms, IrcLine* found)
{
    std::regex re(pattern);
    for (const std::string& line : history_)
        if (std::regex_search(line, re)) {
            if (found)
                *found = parse_irc_line(line);
            return true;
        }
    return wait_for(pattern, ms, found);
}

int LineSocket::count(const std::string& pattern) const
{
    // Looks only at lines already read; it never reads from the socket.
    const std::regex re(pattern);
    int n = 0;
    for (const std::string& line : history_)
        if (std::regex_search(line, re))
            ++n;
    return n;
}

// Clears the buffer and the EOF flag but keeps history_. The socket is non-blocking, so connect
// usually returns EINPROGRESS; poll waits up to ms for it to become writable, and SO_ERROR then
// tells success from refusal. The socket stays non-blocking for fill and send_line.
bool LineSocket::connect_to(int port, int ms)
{
    close();
    buf_.clear();
    eof_ = false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in a = loopback(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return true;
    if (errno != EINPROGRESS) {
        close();
        return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    // A timeout or poll error closes the socket, so fd_ is -1 after any failure.
    if (::poll(&p, 1, ms) != 1) {
        close();
        return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
        close();
        return false;
    }
    return true;
}

// Appends CRLF and loops over partial sends. EAGAIN waits for room under one kWaitMs budget for
// the whole line. MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE.
bool LineSocket::send_line(const std::string& line)
{
    if (fd_ < 0)
        return false;
    std::string data = line + "\r\n";
    std::size_t done = 0;
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (done < data.size()) {
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, ms_left(end)) == 1)
                continue;
        }
        return false;
    }
    return true;
}

// One poll and at most one recv of up to 4096 bytes. Returns true when data arrived or on a
// transient EAGAIN or EINTR, and false on timeout, end of stream or error. A zero read or a hard
// error sets eof_, after which fill always returns false.
bool LineSocket::fill(int ms)
{
    if (fd_ < 0 || eof_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r != 1)
        return false;
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        eof_ = true;
        return false;
    }
    // Once kMaxBuffered bytes are waiting, new data is dropped rather than appended, so a line
    // longer than that is cut.
    if (buf_.size() < kMaxBuffered)
        buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// A complete buffered line is returned before any socket check, so lines received before EOF are
// still delivered. The '\n' and a preceding '\r' are stripped, and every line is added to
// history_.
bool LineSocket::read_line(std::string& line, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::size_t nl = buf_.find('\n');
        if (nl != std::string::npos) {
            line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            history_.push_back(line);
            // With answer_ping set, a line starting "PING" is answered with a PONG carrying its
            // last parameter, and is still returned to the caller.
            if (answer_ping && line.rfind("PING", 0) == 0) {
                IrcLine l = parse_irc_line(line);
                send_line("PONG :" + (l.params.empty() ? std::string() : l.params.back()));
            }
            return true;
        }
        if (eof_ || fd_ < 0)
            return false;
        int left = ms_left(end);
        if (left <= 0)
            return false;
        // A false fill with no EOF and time left (an interrupted poll, for instance) loops again
        // instead of giving up early.
        if (!fill(left) && (eof_ || ms_left(end) <= 0))
            return false;
    }
}

bool LineSocket::wait_for(const std::string& pattern, int ms, IrcLine* found)
{
    std::regex re(pattern);
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    // Non-matching lines are consumed but kept in history_, and all reads share one deadline, so
    // ms bounds the whole wait.
    while (read_line(line, ms_left(end))) {
        if (std::regex_search(line, re)) {
            if (found)
                *found = parse_irc_line(line);
            return true;
        }
    }
    return false;
}

bool LineSocket::wait_closed(int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    for (;;) {
        // A 0 ms read_line takes only lines already buffered, so the loop empties the buffer
        // without blocking; those lines still go to history_.
        while (read_line(line, 0)) {
        }
        // True once the peer has closed or the socket was closed here; buffered lines are drained
        // first.
        if (eof_ || fd_ < 0)
            return true;
        int left = ms_left(end);
        if (left <= 0)
            return false;
        fill(left);
    }
}

// ---- Peers ----

bool Peer::login(int port, const std::string& n, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    nick = n;
    // connect_to gets the full ms; the welcome wait then gets only what is left of the same
    // deadline.
    if (!connect_to(port, ms))
        return false;
    send_line("NICK " + n);
    send_line("USER " + n + " 0 * :e2e peer");
    IrcLine l;
    // 001 is the welcome, while 433 and 432 reject the nick; only 001 makes login succeed.
    while (wait_for("^:\\S+ (001|433|432) ", ms_left(end), &l)) {
        return l.command == "001";
    }
    return false;
}

bool Peer::join(const std::string& channel, int ms)
{
    send_line("JOIN " + channel);
    // 366 (end of names) addressed to this peer's nick confirms the join, since the server sends
    // it after the member list.
    return wait_for("^:\\S+ 366 " + nick + " ", ms);
}

// ---- Scripted server ----

ScriptedServer::ScriptedServer(const char* address)
{
    // An IPv6 literal gives an IPv6 listener; any other text is tried as IPv4. Both bind port 0
    // and read the chosen port back with getsockname. On failure fd_ is -1 and port_ keeps its
    // value, so accept_link returns false.
    in6_addr six{};
    if (::inet_pton(AF_INET6, address, &six) == 1) {
        fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = six;
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(a.sin6_port);
        return;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The loopback address is overwritten by the parsed address; text that is not IPv4 makes
    // construction fail.
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

ScriptedServer::~ScriptedServer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ScriptedServer::accept_link(LineSocket& out, int ms)
{
    if (fd_ < 0)
        return false;
    // Waits up to ms for a pending connection; the accepted socket is non-blocking, as
    // LineSocket's reads expect.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return false;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0)
        return false;
    out.adopt(c);
    return true;
}

// Polls all listeners at once and accepts only on the lowest-index ready one. It returns that
// index, or -1 on timeout or when the accept fails.
int ScriptedServer::accept_first(const std::vector<ScriptedServer*>& servers, LineSocket& out, int ms)
{
    std::vector<pollfd> fds;
    for (ScriptedServer* s : servers)
        fds.push_back({s->fd_, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), ms) < 1)
        return -1;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & POLLIN)
            return servers[i]->accept_link(out, 0) ? static_cast<int>(i) : -1;
    return -1;
}

// Reads until both NICK and USER have arrived or the deadline passes; other lines are ignored but
// stay in the link's history. It then sends welcome numerics 001 to 005 and a MOTD (375, 372, 376)
// and returns the nick, or an empty string when either command was missing.
std::string ScriptedServer::welcome(LineSocket& link, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::string nick;
    bool user = false;
    std::string line;
    while ((nick.empty() || !user) && link.read_line(line, ms_left(end))) {
        IrcLine l = parse_irc_line(line);
        if (l.command == "NICK" && !l.params.empty())
            nick = l.params[0];
        else if (l.command == "USER")
            user = true;
    }
    if (nick.empty() || !user)
        return {};
    const std::string s = ":fake.e2e.test ";
    for (const std::string& l : {
             s + "001 " + nick + " :Welcome to the scripted server " + nick,
             s + "002 " + nick + " :Your host is fake.e2e.test",
             s + "003 " + nick + " :This server was created today",
             s + "004 " + nick + " fake.e2e.test e2e-1 iow ntklmo",
             s + "005 " + nick + " PREFIX=(ov)@+ CHANTYPES=# NETWORK=FakeNet :are supported by this server",
             s + "375 " + nick + " :- message of the day",
             s + "372 " + nick + " :- hello",
             s + "376 " + nick + " :End of MOTD command",
         })
        link.send_line(l);
    return nick;
}

// ---- The program ----

KestProgram::KestProgram() : dir_("kest")
{
    // The settings directory is what start_again passes with -r; "run" is made owner-only with
    // 0700.
    settings_ = dir_.path() / "settings";
    std::error_code ec;
    fs::create_directories(settings_, ec);
    fs::create_directories(dir_.path() / "run", ec);
    ::chmod((dir_.path() / "run").c_str(), 0700);
    fs::create_directories(dir_.path() / "config", ec);
    // No first-start dialogs; an identity complete enough to connect.
    set("about", "show", "no");
    set("kest", "user", "Kest Tester");
    set("kest", "email", "ktester@example.org");
}

KestProgram::~KestProgram()
{
    // The child is killed first, so its output log is complete before it is scanned.
    proc_.kill_now();
    fail_on_sanitizer_report();
}

std::string KestProgram::sanitizer_report() const
{
    const std::string out = output();
    // The marks are tried in the order listed, so a "runtime error:" report wins even when an
    // AddressSanitizer line comes earlier in the log; up to 4000 characters from the start of that
    // line are returned.
    for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
        const std::size_t at = out.find(mark);
        if (at != std::string::npos) {
            const std::size_t from = out.rfind('\n', at);
            return out.substr(from == std::string::npos ? 0 : from + 1, 4000);
        }
    }
    return std::string();
}

void KestProgram::fail_on_sanitizer_report()
{
    // stop and the destructor both call this; reported_ keeps a single run from adding the failure
    // twice.
    if (reported_)
        return;
    const std::string report = sanitizer_report();
    if (report.empty())
        return;
    reported_ = true;
    ADD_FAILURE() << "the program's sanitizer report:\n" << report;
}

void KestProgram::set(const std::string& section, const std::string& key, const std::string& value)
{
    // An existing section and key is overwritten in place and keeps its position; anything new is
    // appended, so the file follows the order of first setting.
    for (auto& e : ini_)
        if (e.first == section && e.second.first == key) {
            e.second.second = value;
            return;
        }
    ini_.push_back({section, {key, value}});
}

void KestProgram::use_server(int port)
{
    set("kest", "host", "E2ESERVER:127.0.0.1:" + std::to_string(port) + "GROUP:E2E");
    set("options", "n0", option_line0());
}

void KestProgram::use_proxy(int port, const std::string& method)
{
    set("socks", "enabled", "yes");
    set("socks", "hostname", "127.0.0.1");
    set("socks", "port", std::to_string(port));
    set("socks", "method", method);
}

// Option line n0: connect on start (position 0), and the perform list on
// (position 18) once there are entries; empty fields keep their defaults.
std::string KestProgram::option_line0() const
{
    // Example: with perform entries this gives "1" plus 18 commas plus "1", which is 19 fields
    // with position 0 and position 18 set to 1.
    return perform_.empty() ? "1" : "1" + std::string(18, ',') + "1";
}

void KestProgram::add_perform(const std::string& entry)
{
    // n0 is rewritten on each call, so the first entry switches the perform flag on.
    perform_.push_back(entry);
    set("options", "n0", option_line0());
}

void KestProgram::add_script(const std::string& name, const std::string& text)
{
    // The file is written at once, but it is listed in the settings only when start runs.
    write_file(settings_ / name, text);
    scripts_.push_back(name);
}

void KestProgram::log_status()
{
    set("logging", "status", "on");
}

std::string KestProgram::status_log() const
{
    std::string all;
    std::error_code ec;
    // The error_code keeps a missing directory from throwing and yields an empty string; files are
    // joined in iteration order, which is not defined.
    for (const auto& e : fs::recursive_directory_iterator(settings_, ec)) {
        if (!e.is_regular_file())
            continue;
        std::string name = e.path().filename().string();
        if (name.rfind("status", 0) == 0 && e.path().extension() == ".log")
            all += read_file(e.path());
    }
    return all;
}

bool KestProgram::start(const std::vector<std::string>& args)
{
    if (dir_.path().empty())
        return false;
    // Groups ini_ entries by section while order keeps each section's first appearance, so output
    // order matches set calls even though the map sorts its keys.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    std::vector<std::string> order;
    auto put = [&](const std::string& s, const std::string& k, const std::string& v) {
        if (!sections.count(s))
            order.push_back(s);
        sections[s].push_back({k, v});
    };
    for (const auto& e : ini_)
        put(e.first, e.second.first, e.second.second);
    if (!scripts_.empty()) {
        // Script files are listed from n2, after the two fixed entries; with scripts "a" and "b"
        // this gives n2=a and n3=b.
        put("rfiles", "n0", "users.ini");
        put("rfiles", "n1", "vars.ini");
        for (std::size_t i = 0; i < scripts_.size(); ++i)
            put("rfiles", "n" + std::to_string(i + 2), scripts_[i]);
    }
    std::ostringstream ini;
    for (const std::string& s : order) {
        ini << "[" << s << "]\n";
        for (const auto& kv : sections[s])
            ini << kv.first << "=" << kv.second << "\n";
        ini << "\n";
    }
    if (!write_file(settings_ / "kest.ini", ini.str()))
        return false;
    // perform.ini is written only when there are entries, numbered from n0; a failure to write it
    // is not reported.
    if (!perform_.empty()) {
        std::ostringstream p;
        p << "[perform]\n";
        for (std::size_t i = 0; i < perform_.size(); ++i)
            p << "n" << i << "=" << perform_[i] << "\n";
        write_file(settings_ / "perform.ini", p.str());
    }
    return start_again(args);
}

bool KestProgram::start_again(const std::vector<std::string>& args)
{
    // The trailing slash is kept on the settings path passed with -r.
    std::vector<std::string> argv = {KEST_BINARY, "-r", settings_.string() + "/"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_dir().string(),
                                    "XDG_CONFIG_HOME=" + (dir_.path() / "config").string(),
                                    "XDG_DATA_HOME=" + (dir_.path() / "data").string()};
    // The test's own env entries come after the defaults; all of them replace parent variables of
    // the same name in ChildProcess::start.
    all.insert(all.end(), env.begin(), env.end());
    return proc_.start(argv, all, dir_.path() / "output.log");
}

int KestProgram::stop(int grace_ms)
{
    // Returns ChildProcess::stop's code, -1 when the program had to be killed, after checking the
    // log for a sanitizer report.
    const int code = proc_.stop(grace_ms);
    fail_on_sanitizer_report();
    return code;
}

std::string KestProgram::output() const
{
    return read_file(dir_.path() / "output.log");
}

std::string option_line(std::initializer_list<std::pair<int, int>> values)
{
    // Builds a comma line long enough for the highest position, with blanks between. Example:
    // {{0,1},{3,2}} gives "1,,,2"; an empty list gives ""; for a repeated position the later value
    // wins.
    int last = 0;
    for (const auto& v : values)
        last = std::max(last, v.first);
    std::vector<std::string> fields(static_cast<std::size_t>(last) + 1);
    for (const auto& v : values)
        fields[static_cast<std::size_t>(v.first)] = std::to_string(v.second);
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + fields[i];
    return line;
}

// The text of every log file of one window: "<name>.log", or the same name
// with a network or a date before the extension, anywhere under logs/.
std::string window_log(const KestProgram& kest, const std::string& name)
{
    std::string all;
    std::error_code ec;
    const fs::path root = kest.settings() / "logs";
    // A missing logs directory gives an empty string; a name matches "name.log" or any file
    // starting "name.", so "name.net.log" counts too.
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".log")
            continue;
        const std::string file = e.path().filename().string();
        if (file == name + ".log" || file.rfind(name + ".", 0) == 0)
            all += read_file(e.path());
    }
    return all;
}

// The log's lines without line ends, the leading colour of the line and
// its time stamp.
std::vector<std::string> log_lines(const std::string& text)
{
    // Removes an optional leading \x03 followed by two digits, then a bracketed time of digits and
    // colons and one space; only the first match at the line start is removed.
    static const std::regex stamp("^(\x03[0-9][0-9])?\\[[0-9:]+\\] ");
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(std::regex_replace(line, stamp, "", std::regex_constants::format_first_only));
    }
    return out;
}

// Index of the first log line at or after `from` that matches the whole
// pattern, -1 when none.
int log_index(const std::string& text, const std::string& pattern, std::size_t from)
{
    const std::regex re(pattern);
    std::vector<std::string> lines = log_lines(text);
    // regex_match requires the whole line to match; a from past the last line gives -1.
    for (std::size_t i = from; i < lines.size(); ++i)
        if (std::regex_match(lines[i], re))
            return static_cast<int>(i);
    return -1;
}

// Lines indented one under the other, for failure messages.
std::string joined(const std::vector<std::string>& lines)
{
    // Each line gets a two-space indent and its own newline; an empty vector gives an empty
    // string.
    std::string s;
    for (const std::string& l : lines)
        s += "  " + l + "\n";
    return s;
}

} // namespace e2e
