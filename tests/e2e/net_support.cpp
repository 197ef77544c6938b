/*
 * Runs external tools and servers for the network tests, each through a ChildProcess with a
 * bounded wait: openssl makes a test CA and certificates, danted or tinyproxy serve as proxies,
 * and InspIRCd serves as a second IRC server. Each server start writes a configuration on fresh
 * free ports and retries up to three times within one shared deadline. A start counts only once
 * every port accepts a link and is held by the started process. The WHOIS helpers share one loop
 * that asks again, no more than once a second, until a caller's test on the reply lines succeeds
 * or the time runs out.
 */
#include "e2e/net_support.h"
#include "support/listener_owner.h"

#include <chrono>
#include <regex>
#include <thread>

namespace e2e {

namespace {
using Clock = std::chrono::steady_clock;
const char* const kOpenssl = "/usr/bin/openssl";
} // namespace

// A tool that cannot start, exits non-zero, is ended by a signal (-2) or is still running after
// `ms` (-1) gives false; a running one is killed when `p` goes out of scope.
bool run_tool(const std::vector<std::string>& argv, const fs::path& log, int ms)
{
    ChildProcess p;
    if (!p.start(argv, {}, log))
        return false;
    return p.wait_exit(ms) == 0;
}

// The CA is made once here and lasts 30 days; ok_ records whether it worked, and ca.key stays in
// the folder for make() to sign with.
CertMaker::CertMaker(const fs::path& folder) : folder_(folder), ca_(folder / "ca.pem")
{
    ok_ = run_tool({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", (folder_ / "ca.key").string(), "-out", ca_.string(), "-days", "30", "-subj",
                    "/CN=Kest Test CA"},
                   folder_ / "ca.log");
}

bool CertMaker::make(const std::string& name, const std::string& cn, const std::string& san, int days,
                     bool self_signed)
{
    const fs::path log = folder_ / (name + ".log");
    const fs::path ext = folder_ / (name + ".ext");
    // The extension file is read only by the CA-signed path (-extfile); without a subjectAltName,
    // the certificate is marked as no CA.
    write_file(ext, san.empty() ? std::string("basicConstraints=CA:FALSE\n") : "subjectAltName=" + san + "\n");
    // A self-signed certificate takes a single openssl call, with the same extension passed
    // through -addext.
    if (self_signed)
        return run_tool({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key(name).string(), "-out", cert(name).string(), "-days",
                         std::to_string(days), "-subj", "/CN=" + cn, "-addext",
                         san.empty() ? "basicConstraints=CA:FALSE" : "subjectAltName=" + san},
                        log);
    // A CA-signed certificate takes two steps: a request with a new key, then signing by the CA.
    // `&&` skips the signing when the request failed, and -CAcreateserial makes the serial file on
    // first use.
    const fs::path csr = folder_ / (name + ".csr");
    return run_tool({kOpenssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", key(name).string(), "-out", csr.string(), "-subj", "/CN=" + cn},
                    log) &&
           run_tool({kOpenssl, "x509", "-req", "-in", csr.string(), "-CA", ca_.string(), "-CAkey",
                     (folder_ / "ca.key").string(), "-CAcreateserial", "-out", cert(name).string(), "-days",
                     std::to_string(days), "-extfile", ext.string()},
                    log);
}

// The openssl output goes to name.fp and is read back. Only hex digits after the first '=' are
// kept, upper-cased, so "sha1 Fingerprint=ab:0f" gives "AB0F". Without '=', the whole text is
// scanned.
std::string CertMaker::fingerprint(const std::string& name) const
{
    const fs::path out = folder_ / (name + ".fp");
    if (!run_tool({kOpenssl, "x509", "-in", cert(name).string(), "-noout", "-fingerprint", "-sha1"}, out))
        return std::string();
    std::string text = read_file(out);
    std::string hex;
    std::size_t eq = text.find('=');
    for (std::size_t i = eq == std::string::npos ? 0 : eq + 1; i < text.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i])))
            hex.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    return hex;
}

// The whole status log is read again every 50 ms until it holds the needle or `ms` has passed.
bool wait_status_text(const KestProgram& kest, const std::string& needle, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (kest.status_log().find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Each regex special character gets a backslash before it ($& is the whole match), so "a.b(c"
// becomes "a\.b\(c".
std::string re_quote(const std::string& text)
{
    static const std::regex special("[.^$|()\\[\\]{}*+?\\\\]");
    return std::regex_replace(text, special, "\\$&");
}

namespace {

// One WHOIS at a time, its answer awaited before the next, and no more
// than one a second: a server holds back the lines of a client that asks
// faster, and answers queued behind each other would arrive after the
// caller stopped waiting. `answer` sees each line of the reply (311, 319,
// 401, and 318 that ends it) and returns 1 when it is the one looked for,
// -1 when the reply is over.
template <typename Answer>
bool ask_whois_until(Peer& peer, const std::string& nick, int ms, Answer answer)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // This matches the four numerics from any server that are addressed to this peer and are about
    // the asked nick; re_quote makes nicks such as "x[1]" match literally.
    const std::string reply = "^:\\S+ (311|319|318|401) " + peer.nick + " " + re_quote(nick) + " ";
    while (Clock::now() < end) {
        // The time is taken before sending so that the one-second pacing counts from the question
        // itself.
        const auto asked = Clock::now();
        peer.send_line("WHOIS " + nick);
        for (;;) {
            // The time left is recomputed for each line, so the whole helper never waits past
            // `ms`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            IrcLine l;
            if (left <= 0 || !peer.wait_for(reply, static_cast<int>(left), &l))
                return false;
            // An answer of 0 keeps reading lines of the same reply. Lines that don't match `reply`
            // are passed over by wait_for, which keeps them in the history.
            const int said = answer(l);
            if (said > 0)
                return true;
            if (said < 0)
                break;
        }
        // This holds questions at least one second apart; when that second ends past the deadline,
        // the loop stops.
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(1000));
    }
    return false;
}

} // namespace

bool wait_nick_present(Peer& peer, const std::string& nick, int ms, IrcLine* found)
{
    return ask_whois_until(peer, nick, ms, [&](const IrcLine& l) {
        // A 311 user line means the nick is online; it is handed to the caller through `found`
        // when one was given.
        if (l.command == "311") {
            if (found)
                *found = l;
            return 1;
        }
        // A reply that ends (318) without a 311 leads to another WHOIS after the pause.
        return l.command == "318" ? -1 : 0;
    });
}

bool wait_nick_absent(Peer& peer, const std::string& nick, int ms)
{
    return ask_whois_until(peer, nick, ms, [](const IrcLine& l) {
        // 401 (no such nick) is the answer looked for; a 311 in the reply only waits for its 318.
        if (l.command == "401")
            return 1;
        return l.command == "318" ? -1 : 0;
    });
}

bool wait_nick_in_channel(Peer& peer, const std::string& nick, const std::string& entry, bool any_prefix, int ms)
{
    // The entry must stand as a whole word in the 319 channel list. With any_prefix, "#test"
    // matches "@#test" and "+#test", but never "#tests".
    const std::regex re("(^| )" + std::string(any_prefix ? "[~&@%+]*" : "") + re_quote(entry) + "( |$)");
    return ask_whois_until(peer, nick, ms, [&](const IrcLine& l) {
        if (l.command == "319")
            return !l.params.empty() && std::regex_search(l.params.back(), re) ? 1 : 0;
        return l.command == "318" ? -1 : 0;
    });
}

} // namespace e2e

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#include <pwd.h>
#include <sys/stat.h>

namespace e2e {

namespace {
const char* const kDanted = "/usr/sbin/danted";
const char* const kTinyproxy = "/usr/bin/tinyproxy";

// One connect attempt to the loopback port, closed at once; true only when the connection was
// made.
bool accepts(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Waits until the started server takes links on every port, and holds the
// listeners itself; a server that ends or is not ready by `end` is stopped.
bool listening(ChildProcess& proc, std::initializer_list<int> ports, std::chrono::steady_clock::time_point end)
{
    while (std::chrono::steady_clock::now() < end) {
        bool all = true;
        for (int port : ports)
            all = all && accepts(port) && listener_owner::port_is_held_by(proc.pid(), port);
        if (all)
            return true;
        // A server that already ended won't listen, so the wait stops early.
        if (!proc.running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The process is killed here so that a retry by the caller can start a fresh one.
    proc.kill_now();
    return false;
}
} // namespace

ProxyServer::ProxyServer(Kind kind, const std::string& user, const std::string& password)
    : kind_(kind), user_(user), password_(password)
{
}

ProxyServer::~ProxyServer() { proc_.stop(3000); }

bool ProxyServer::available(Kind kind)
{
    // A proxy counts as available when its program exists and is executable.
    return ::access(kind == kSocks ? kDanted : kTinyproxy, X_OK) == 0;
}

std::string ProxyServer::log() const
{
    // The proxy's own log comes first, then its standard output and error.
    return read_file(dir_.path() / "proxy.log") + read_file(dir_.path() / "output.log");
}

bool ProxyServer::start(int ms)
{
    const fs::path& d = dir_.path();
    // The servers drop to "nobody" and must still write their logs.
    ::chmod(d.c_str(), 0777);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Each of up to three attempts picks new free ports and writes the configuration again, so a
    // port taken since free_port() gets another try; all attempts share the deadline `end`.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_port();
        std::vector<std::string> argv;
        if (kind_ == kSocks) {
            // With a user set, danted checks the user name and password, which
            // ensure_proxy_account can set up as a system account.
            const std::string method = user_.empty() ? "none" : "username";
            write_file(d / "danted.conf",
                       "logoutput: " + (d / "proxy.log").string() + "\n"
                       "internal: 127.0.0.1 port = " + std::to_string(port_) + "\n"
                       "external: 127.0.0.1\n"
                       "socksmethod: " + method + "\n"
                       "clientmethod: none\n"
                       "user.privileged: root\n"
                       "user.unprivileged: nobody\n"
                       "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect\n}\n"
                       "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect bind bindreply\n"
                       "  log: connect\n}\n");
            argv = {kDanted, "-f", (d / "danted.conf").string(), "-N", "1"};
        } else {
            // The BasicAuth line is added only when a user was given; otherwise tinyproxy asks for
            // no credentials.
            write_file(d / "tinyproxy.conf",
                       "Port " + std::to_string(port_) + "\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "Allow 127.0.0.1\n"
                       "MaxClients 20\n"
                       "LogLevel Info\n"
                       "LogFile \"" + (d / "proxy.log").string() + "\"\n"
                       "PidFile \"" + (d / "proxy.pid").string() + "\"\n" +
                       (user_.empty() ? std::string() : "BasicAuth " + user_ + " " + password_ + "\n"));
            // -d keeps tinyproxy in the foreground, so that proc_ is the server that must hold the
            // port.
            argv = {kTinyproxy, "-d", "-c", (d / "tinyproxy.conf").string()};
        }
        // A program that cannot be started at all isn't retried.
        if (!proc_.start(argv, {}, d / "output.log"))
            return false;
        if (listening(proc_, {port_}, end))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            break;
    }
    return false;
}

// ---- InspIRCd ----

namespace {
const char* const kInspircd = "/usr/sbin/inspircd";
}

InspServer::InspServer(const std::string& connect_class, const std::string& extra_config)
    : connect_class_(connect_class), extra_config_(extra_config)
{
}

InspServer::~InspServer() { proc_.stop(5000); }

bool InspServer::available() { return ::access(kInspircd, X_OK) == 0; }

std::string InspServer::log() const
{
    return read_file(dir_.path() / "inspircd.log") + read_file(dir_.path() / "output.log");
}

bool InspServer::start(int ms)
{
    const fs::path& d = dir_.path();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // port_ serves the program under test with the caller's connect class; peer_port_ serves
        // the test's own peers with high flood limits.
        port_ = free_port();
        peer_port_ = free_port();
        write_file(d / "motd", "e2e test server\n");
        // No name lookups and no ident questions: nothing of the kind waits
        // on this machine. Many clients from 127.0.0.1 are allowed.
        const std::string common = "allow=\"*\" resolvehostnames=\"no\" useident=\"no\" localmax=\"100\" "
                                   "globalmax=\"100\" ";
        // Connect classes are chosen by port, and connect_class_ comes after the shared
        // attributes. extra_config_ is appended at the end, after the log tag.
        write_file(d / "inspircd.conf",
                   std::string("<server name=\"") + kName + "\" description=\"Kest tests\" network=\"InspNet\">\n"
                   "<admin name=\"Kest tests\" nick=\"admin\" email=\"tests@localhost\">\n"
                   "<bind address=\"127.0.0.1\" port=\"" + std::to_string(port_) + "\" type=\"clients\">\n"
                   "<bind address=\"127.0.0.1\" port=\"" + std::to_string(peer_port_) + "\" type=\"clients\">\n"
                   "<connect name=\"peers\" port=\"" + std::to_string(peer_port_) + "\" " + common +
                   "threshold=\"1000\" commandrate=\"100000\">\n"
                   "<connect name=\"tested\" port=\"" + std::to_string(port_) + "\" " + common + connect_class_ +
                   ">\n"
                   "<files motd=\"" + (d / "motd").string() + "\">\n"
                   "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
                   "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" +
                   (d / "inspircd.log").string() + "\">\n" + extra_config_);
        std::vector<std::string> argv = {kInspircd, "--config", (d / "inspircd.conf").string(), "--nofork",
                                          "--nopid"};
        // InspIRCd needs --runasroot to start as root.
        if (::geteuid() == 0)
            argv.push_back("--runasroot");
        if (!proc_.start(argv, {}, d / "output.log"))
            return false;
        // Both client ports must accept links and be held by this process before the server counts
        // as ready.
        if (listening(proc_, {port_, peer_port_}, end))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            break;
    }
    return false;
}

bool ensure_proxy_account(const std::string& user, const std::string& password)
{
    // Creating accounts and setting passwords needs root; other users get false at once.
    if (::geteuid() != 0)
        return false;
    // An existing account is reused. A new one is a system account (-r) with no home folder (-M)
    // and no login shell.
    if (!::getpwnam(user.c_str()) &&
        !run_tool({"/usr/sbin/useradd", "-M", "-r", "-s", "/usr/sbin/nologin", user}, "/dev/null"))
        return false;
    // The "user:password" file lives in a temporary folder that is removed when `d` goes.
    TempDir d{"kest-account"};
    write_file(d.path() / "pw", user + ":" + password + "\n");
    ChildProcess p;
    // chpasswd reads its standard input: a shell feeds it the file.
    if (!p.start({"/bin/sh", "-c", "/usr/sbin/chpasswd < " + (d.path() / "pw").string()}, {}, d.path() / "log"))
        return false;
    // Success requires chpasswd to exit with 0 within kWaitMs.
    return p.wait_exit(kWaitMs) == 0;
}

} // namespace e2e
