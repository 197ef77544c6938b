// Helpers of the network tests: certificates made with the openssl tool,
// waiting for status-window text and for a nick on the server.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

// Runs a program to its end within `ms`; true when it exited with 0.
bool run_tool(const std::vector<std::string>& argv, const fs::path& log, int ms = kWaitMs);

// Makes certificates in a folder: a test CA, and certificates signed by it or
// by themselves.
class CertMaker {
public:
    explicit CertMaker(const fs::path& folder);
    bool ok() const { return ok_; }
    const fs::path& ca() const { return ca_; }
    // Makes name.pem and name.key: common name `cn`, subjectAltName `san`
    // (empty: none), valid for `days` (-1: expired yesterday), signed by the
    // CA or by itself. True on success.
    bool make(const std::string& name, const std::string& cn, const std::string& san, int days,
              bool self_signed);
    fs::path cert(const std::string& name) const { return folder_ / (name + ".pem"); }
    fs::path key(const std::string& name) const { return folder_ / (name + ".key"); }
    // The SHA-1 fingerprint of a certificate: 40 upper-case hex digits.
    std::string fingerprint(const std::string& name) const;

private:
    fs::path folder_;
    fs::path ca_;
    bool ok_ = false;
};

// Waits until the program's status-window log holds the text.
bool wait_status_text(const KestProgram& kest, const std::string& needle, int ms = kWaitMs);
// A text matched literally inside a regular expression.
std::string re_quote(const std::string& text);
// Asks the server about a nick until it is there; true when it is within
// `ms`, with its WHOIS user line in `found`.
bool wait_nick_present(Peer& peer, const std::string& nick, int ms = kWaitMs, IrcLine* found = nullptr);
// Asks the server about a nick until it is gone: the server may answer a
// question asked just after the program ended before it reads the end of
// that link. True when the nick was free within `ms`.
bool wait_nick_absent(Peer& peer, const std::string& nick, int ms = kWaitMs);
// Asks the server about a nick until its channels include `entry` (with
// `any_prefix`, after any of the nick's prefixes; else as given, such as
// "@#test"); true once they did within `ms`. Its channels are asked for
// rather than the channel's members: an invisible user is not listed to
// outsiders.
bool wait_nick_in_channel(Peer& peer, const std::string& nick, const std::string& entry, bool any_prefix,
                          int ms = kWaitMs);

} // namespace e2e

namespace e2e {

// A proxy server on 127.0.0.1 with a free port and a private configuration
// in its own folder; stopped when it goes.
class ProxyServer {
public:
    enum Kind { kSocks, kHttp };
    // user and password empty: no authentication.
    ProxyServer(Kind kind, const std::string& user = "", const std::string& password = "");
    ~ProxyServer();
    static bool available(Kind kind);
    bool start(int ms = kWaitMs);
    int port() const { return port_; }
    std::string log() const;

private:
    Kind kind_;
    std::string user_, password_;
    TempDir dir_{"kest-proxy"};
    int port_ = 0;
    ChildProcess proc_;
};

// A private InspIRCd on 127.0.0.1 with free ports and a configuration of
// its own, for what it does differently from the usual test server (its
// connect classes count every line a client sends); stopped when it goes.
class InspServer {
public:
    // `connect_class`: the attributes of the connect class of port(), after
    // allow="*" (limits of lines, penalties, time-outs). peer_port() has a
    // class that lets the test's own peers send as fast as they like.
    // `extra_config`: more lines of the configuration (modules to load).
    explicit InspServer(const std::string& connect_class = "", const std::string& extra_config = "");
    ~InspServer();
    static bool available();
    bool start(int ms = kWaitMs);
    int port() const { return port_; }
    int peer_port() const { return peer_port_; }
    std::string log() const;
    static constexpr const char* kName = "insp.e2e.test";

private:
    std::string connect_class_;
    std::string extra_config_;
    TempDir dir_{"kest-inspircd"};
    int port_ = 0;
    int peer_port_ = 0;
    ChildProcess proc_;
};

// Makes sure a system account with this password exists for the SOCKS
// server's user/password check (root only); false when it cannot.
bool ensure_proxy_account(const std::string& user, const std::string& password);

} // namespace e2e
