/*
 * Reads and shows peer certificates, decides in the verify callback whether a server's certificate
 * is accepted, and keeps the SSL settings, the passphrase and a list of accepted fingerprints in
 * the settings file. ssl_verify_callback is the centre. For the peer's own certificate it fills an
 * SslCertRecord through ssl_cert_read. It accepts when the fingerprint is cached, or when the
 * chain verified, the certificate is not expired and the host matches. Otherwise ssl_settings.show
 * decides: 2 accepts, 0 rejects and tells the owner, and any other value asks the user through
 * ask_prompt. The prompt runs on the user-interface thread while the link's worker thread waits
 * for the answer.
 */
#include "irc/ssl/ssl_checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "model/connection.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/link/connect.h"
#include "irc/ssl/ssl_link.h"
#include "platform/worker.h"
#include "irc/ssl/ssl_entry_points.inc"

SslSettings ssl_settings;
std::string ssl_passphrase;
SslPromptHooks ssl_prompt_hooks;

namespace {

std::string read_key(const char* key, const char* def, std::size_t size)
{
    std::string v;
    ini_read("ssl", key, def, v, size, main_ini_path);
    return v;
}

// Shows a text in the status window of a server link's owner (any thread).
void tell_owner(int socket, int text_id)
{
    // The connection is looked up by socket when the task runs on the UI thread, not passed as a
    // pointer across threads.
    run_on_ui_thread([socket, text_id] {
        Connection* conn = conn_by_socket(socket);
        QWidget* w = conn ? link_status_window(conn) : nullptr;
        echo_line(w, std::string_view(text_load_string(text_id)), kColorInfoText);
    });
}

bool on_ui_thread()
{
    // The worker threads are the only others that come here.
    static const std::thread::id ui = std::this_thread::get_id();
    // The static is fixed by the first call ever made, so that call must come from the UI thread;
    // ssl_settings_load makes it.
    return std::this_thread::get_id() == ui;
}

std::string name_field(x509_name_st* name, int nid)
{
    char buf[kShortText];
    // n is the text length; a missing field (-1) or an empty one gives an empty string, and longer
    // text is cut to kShortText - 1 characters.
    int n = name ? ssl_api.X509_NAME_get_text_by_NID(name, nid, buf, sizeof buf) : -1;
    std::string field =
        n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, kShortText - 1))) : std::string();
    // The peer's text must not make lines of its own in the prompt.
    for (char& c : field)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return field;
}

const int kNamedNids[7] = {kNidOrganisation, kNidUnit, kNidCommonName, kNidEmail,
                           kNidCountry, kNidState, kNidTown};

// The entries of a name that none of the named fields takes, each as its
// short name, '=' and its value, joined by ", " as far as a short text
// holds them. Control characters of the peer's text become '?'.
std::string other_fields(x509_name_st* name)
{
    std::string out;
    if (!name)
        return out;
    // At most 64 entries are looked at, however many the name has.
    const int count = std::min(ssl_api.X509_NAME_entry_count(name), 64);
    for (int i = 0; i < count; ++i) {
        X509_name_entry_st* entry = ssl_api.X509_NAME_get_entry(name, i);
        if (!entry)
            continue;
        const int nid = ssl_api.OBJ_obj2nid(ssl_api.X509_NAME_ENTRY_get_object(entry));
        // Fields already shown under their own heading are not repeated here.
        if (std::find(std::begin(kNamedNids), std::end(kNamedNids), nid) != std::end(kNamedNids))
            continue;
        const char* short_name = nid ? ssl_api.OBJ_nid2sn(nid) : nullptr;
        const asn1_string_st* data = ssl_api.X509_NAME_ENTRY_get_data(entry);
        const unsigned char* bytes = data ? ssl_api.ASN1_STRING_get0_data(data) : nullptr;
        const int length = data ? ssl_api.ASN1_STRING_length(data) : 0;
        std::string item = short_name ? short_name : "?";
        item += '=';
        for (int k = 0; bytes && k < length && item.size() < kShortText; ++k)
            item += bytes[k] < 0x20 || bytes[k] == 0x7F ? '?' : static_cast<char>(bytes[k]);
        // Length after appending, separator included; with out at 10 and item at 8 this is 20. At
        // the first item that would pass kShortText - 1 the list stops, even if later items are
        // shorter.
        const std::size_t joined = out.size() + (out.empty() ? 0 : 2) + item.size();
        if (joined > kShortText - 1)
            break;
        if (!out.empty())
            out += ", ";
        out += item;
    }
    return out;
}

// fields[0..6] follow kNamedNids, so fields[2] is the common name that ssl_cert_host_matches falls
// back on.
void read_name(x509_name_st* name, std::string (&fields)[8])
{
    for (int i = 0; i < 7; ++i)
        fields[i] = name_field(name, kNamedNids[i]);
    fields[7] = other_fields(name);
}

// Order is day, month, year, hour, minute, second; when the time cannot be converted the caller's
// array is left as it was.
void read_time(const asn1_string_st* t, int (&out)[6])
{
    struct tm tm{};
    if (!t || !ssl_api.ASN1_TIME_to_tm(t, &tm))
        return;
    out[0] = tm.tm_mday;
    out[1] = tm.tm_mon + 1;
    out[2] = tm.tm_year + 1900;
    out[3] = tm.tm_hour;
    out[4] = tm.tm_min;
    out[5] = tm.tm_sec;
}

// GENERAL_NAME as laid out by OpenSSL: a type and a pointer.
struct GeneralName {
    int type;
    const asn1_string_st* value;
};

// Returns 0, a refusal, when there is no prompt hook, when the task cannot be posted, on stop, on
// timeout, or when the library went away. The UI task answers 1 or 2 to accept.
int ask_prompt(SslLink* link, const SslCertRecord& record)
{
    if (!ssl_prompt_hooks.cert_prompt)
        return 0;
    // Both are shared with the UI task, so they stay alive if the task runs after this function
    // has given up and returned.
    auto cancel = std::make_shared<std::atomic<int>>(0);
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> answer = result->get_future();
    {
        // Closing the link reads it on the user-interface thread.
        std::lock_guard<std::mutex> lock(ssl_mutex);
        link->prompt_cancel = cancel;
    }
    // While set, a further verify call for this link cancels the open prompt and lets its
    // certificate through.
    link->prompt_open = 1;
    if (!run_on_ui_thread([record, cancel, result] {
            // A task that runs only after the wait was cancelled shows nothing and answers 0.
            const int value = cancel->load() ? 0 : ssl_prompt_hooks.cert_prompt(record, cancel);
            // The settings file is written on this thread only, so the
            // certificate is remembered here rather than on the link's worker.
            if (value == 2)
                ssl_cache_add(record.fingerprint);
            result->set_value(value);
        })) {
        link->prompt_open = 0;
        return 0;
    }
    // The prompt closes itself after its time; a little more here.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSslPromptSeconds + 5);
    int value = 0;
    for (;;) {
        if (answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) {
            value = answer.get();
            break;
        }
        if (link->stop.load() || std::chrono::steady_clock::now() >= end) {
            cancel->store(1);
            value = 0;
            break;
        }
    }
    link->prompt_open = 0;
    // A stop or an unload during the wait overrides even an accepting answer.
    if (link->stop.load() || !ssl_available())
        return 0;
    return value;
}

} // namespace

void ssl_settings_load()
{
    (void)on_ui_thread();
    std::string show = read_key("show", "1", kShortTextSize);
    // Only "0" and "2" are kept; any other text, empty included, means 1.
    ssl_settings.show = show == "0" ? 0 : show == "2" ? 2 : 1;
    ssl_settings.cert = read_key("cert", "", kMediumTextSize);
    ssl_settings.key = read_key("key", "", kMediumTextSize);
    ssl_settings.ca = read_key("ca", "", kMediumTextSize);
}

void ssl_settings_save()
{
    ini_write("ssl", "show", std::to_string(ssl_settings.show).c_str(), main_ini_path);
    ini_write("ssl", "cert", ssl_settings.cert.c_str(), main_ini_path);
    ini_write("ssl", "key", ssl_settings.key.c_str(), main_ini_path);
    ini_write("ssl", "ca", ssl_settings.ca.c_str(), main_ini_path);
}

// A two-digit year 49 becomes 2049, and 50 becomes 1950. Both dates are packed as year*10000 +
// month*100 + day, so one integer comparison orders them. The end day itself still counts as
// valid.
int ssl_date_expired(int year, int month, int day)
{
    if (year < 50)
        year += 2000;
    else if (year < 100)
        year += 1900;
    std::time_t now = std::time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    int today = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    return year * 10000 + month * 100 + day < today ? 1 : 0;
}

int ssl_cert_read(X509* cert, SslCertRecord& r)
{
    if (!cert || !ssl_available())
        return 0;
    read_name(ssl_api.X509_get_subject_name(cert), r.subject);
    read_name(ssl_api.X509_get_issuer_name(cert), r.issuer);
    read_time(ssl_api.X509_get0_notBefore(cert), r.start);
    read_time(ssl_api.X509_get0_notAfter(cert), r.end);
    // If the end time could not be read, the caller's values in r.end decide this.
    r.expired = ssl_date_expired(r.end[2], r.end[1], r.end[0]);
    unsigned char md[64];
    unsigned int len = 0;
    r.fingerprint.clear();
    // SHA-1 gives 20 bytes, written as 40 uppercase hex characters; without a digest the record
    // counts as unread and 0 is returned.
    if (ssl_api.X509_digest(cert, ssl_api.EVP_sha1(), md, &len) && len <= sizeof md) {
        char hex[3];
        for (unsigned int i = 0; i < len; ++i) {
            std::snprintf(hex, sizeof hex, "%02X", md[i]);
            r.fingerprint += hex;
        }
    }
    r.dns_names.clear();
    r.ip_names.clear();
    auto* names = static_cast<stack_st*>(ssl_api.X509_get_ext_d2i(cert, kNidSubjectAltName, nullptr, nullptr));
    if (names) {
        int n = ssl_api.OPENSSL_sk_num(names);
        // At most 256 alternative names are read; empty ones and those longer than kShortText are
        // skipped, and only 4-byte addresses become IP names.
        for (int i = 0; i < n && i < 256; ++i) {
            auto* g = static_cast<const GeneralName*>(ssl_api.OPENSSL_sk_value(names, i));
            if (!g || !g->value)
                continue;
            const unsigned char* data = ssl_api.ASN1_STRING_get0_data(g->value);
            int length = ssl_api.ASN1_STRING_length(g->value);
            if (!data || length <= 0 || length > static_cast<int>(kShortText))
                continue;
            if (g->type == kGenDns) {
                r.dns_names.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
            } else if (g->type == kGenIpAddress && length == 4) {
                char ip[32];
                std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", data[0], data[1], data[2], data[3]);
                r.ip_names.emplace_back(ip);
            }
        }
        ssl_api.GENERAL_NAMES_free(names);
    }
    return r.fingerprint.empty() ? 0 : 1;
}

// "*." covers exactly one label: "*.example.net" matches "irc.example.net" but neither
// "example.net" nor "a.b.example.net". Matching ignores case, and a name holding a NUL byte never
// matches.
int ssl_cert_name_match(const std::string& name, const std::string& host)
{
    if (name.empty() || host.empty() || name.find('\0') != std::string::npos)
        return 0;
    std::string n = text_lower_copy(name);
    std::string h = text_lower_copy(host);
    if (n == h)
        return 1;
    if (n.size() > 2 && n[0] == '*' && n[1] == '.') {
        // "*." stands for exactly one label of the host.
        std::size_t dot = h.find('.');
        if (dot == std::string::npos || dot == 0)
            return 0;
        return h.compare(dot, std::string::npos, n, 1, std::string::npos) == 0 ? 1 : 0;
    }
    return 0;
}

int ssl_cert_host_matches(const SslCertRecord& r, const std::string& host)
{
    // As soon as the certificate has any alternative name, the subject's common name is ignored;
    // IPs are compared as exact text.
    if (!r.dns_names.empty() || !r.ip_names.empty()) {
        for (const std::string& ip : r.ip_names)
            if (ip == host)
                return 1;
        for (const std::string& dns : r.dns_names)
            if (ssl_cert_name_match(dns, host))
                return 1;
        return 0;
    }
    return ssl_cert_name_match(r.subject[2], host);
}

std::string ssl_cert_details_text(const SslCertRecord& r)
{
    std::string text;
    auto add = [&text](int id, const std::string& value) {
        char buf[kShortTextSize + 64];
        std::snprintf(buf, sizeof buf, text_load_string(id), value.c_str());
        text += buf;
        text += "\n";
    };
    auto section = [&](int title, const std::string (&f)[8]) {
        text += text_load_string(title);
        text += "\n";
        for (int i = 0; i < 7; ++i)
            if (!f[i].empty())
                add(5160 + i, f[i]);
        if (!f[7].empty()) {
            text += text_load_string(5167);
            text += "\n" + f[7] + "\n";
        }
    };
    section(5159, r.subject);
    section(5168, r.issuer);
    char buf[160];
    std::snprintf(buf, sizeof buf, text_load_string(5169), r.start[0], r.start[1], r.start[2], r.end[0],
                  r.end[1], r.end[2]);
    text += buf;
    return text;
}

// ---- The cache ----

namespace {

// Reads keys n0, n1, ... up to the first empty one, kSslCacheMax at most; every caller holds
// g_cache_mutex.
std::vector<std::string> cache_read()
{
    std::vector<std::string> list;
    for (int i = 0; i < kSslCacheMax; ++i) {
        std::string v;
        ini_read("sslcache", ("n" + std::to_string(i)).c_str(), "", v, kShortTextSize, main_ini_path);
        if (v.empty())
            break;
        list.push_back(v);
    }
    return list;
}

std::mutex g_cache_mutex;

} // namespace

int ssl_cache_any()
{
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    // The file is read again on each call, so entries written elsewhere count at once.
    return cache_read().empty() ? 0 : 1;
}

void ssl_cache_clear()
{
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    ini_write("sslcache", nullptr, nullptr, main_ini_path);
}

int ssl_cache_has(const std::string& fingerprint)
{
    if (fingerprint.empty())
        return 0;
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    for (const std::string& f : cache_read())
        if (text_equal_nocase(f, fingerprint))
            return 1;
    return 0;
}

void ssl_cache_add(const std::string& fingerprint)
{
    if (fingerprint.empty())
        return;
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    std::vector<std::string> list = cache_read();
    for (const std::string& f : list)
        if (text_equal_nocase(f, fingerprint))
            return;
    // Newest first, duplicates ignoring case skipped; beyond kSslCacheMax the oldest entries fall
    // off before the whole list is written again.
    list.insert(list.begin(), fingerprint);
    if (list.size() > static_cast<std::size_t>(kSslCacheMax))
        list.resize(kSslCacheMax);
    StringNode* nodes = nullptr;
    for (const std::string& f : list)
        nodes = strlist_append(nodes, std::string_view(f), 0);
    ini_write_numbered_list(nodes, "sslcache", "n", 0, main_ini_path);
    strlist_free(&nodes);
}

// ---- Contexts and callbacks ----

int ssl_ctx_load_certificates(SslLink* link, SSL_CTX* ctx)
{
    // The steps run in order and the first failure picks the text shown: CA file, default paths,
    // certificate chain, key, then key-against-certificate.
    const SslSettings& s = ssl_settings;
    int failure = 0;
    if (!s.ca.empty() && ssl_api.SSL_CTX_load_verify_locations(ctx, s.ca.c_str(), nullptr) != 1)
        failure = 5154;
    else if (ssl_api.SSL_CTX_set_default_verify_paths(ctx) != 1)
        failure = 5155;
    else if (!s.cert.empty() && ssl_api.SSL_CTX_use_certificate_chain_file(ctx, s.cert.c_str()) != 1)
        failure = 5151;
    else if (!s.key.empty() && ssl_api.SSL_CTX_use_PrivateKey_file(ctx, s.key.c_str(), kSslFiletypePem) != 1) {
        // Clearing the phrase makes ssl_passphrase_callback ask again on the next attempt.
        ssl_passphrase.clear();
        failure = 5152;
    } else if (!s.cert.empty() && !s.key.empty() && ssl_api.SSL_CTX_check_private_key(ctx) != 1)
        failure = 5153;
    if (!failure)
        return 1;
    Connection* conn = link && link->owner_type == kSslOwnerServer ? conn_by_socket(link->socket) : nullptr;
    if (conn)
        link_state(conn).ssl_state = 3;
    // A script socket has no status window of its own: the current one
    // tells the user why its link failed.
    Connection* shown = conn ? conn : conn_current();
    echo_line(shown ? link_status_window(shown) : nullptr, std::string_view(text_load_string(failure)),
              kColorInfoText);
    return 0;
}

// Asks only on the UI thread and only when no phrase is stored; a worker thread gets the stored
// phrase or nothing. A phrase of size bytes or more returns 0.
int ssl_passphrase_callback(char* buf, int size, int, void*)
{
    if (ssl_passphrase.empty()) {
        std::string typed;
        if (on_ui_thread() && ssl_prompt_hooks.passphrase_prompt && ssl_prompt_hooks.passphrase_prompt(typed)) {
            // The prompt takes 256 letters; a Turkish one is two bytes, and
            // the phrase is kept whole so that it still unlocks its key.
            utf8_cut(typed, kMediumTextSize - 1);
            ssl_passphrase = typed;
        }
    }
    if (!buf || size <= 0 || ssl_passphrase.size() >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buf, ssl_passphrase.data(), ssl_passphrase.size());
    return static_cast<int>(ssl_passphrase.size());
}

int ssl_verify_callback(int preverify, X509_STORE_CTX* store)
{
    if (!store || !ssl_available())
        return 0;
    // Only the peer's own certificate, at depth 0, is judged here; the issuers above it pass and
    // count through the error left in the store.
    if (ssl_api.X509_STORE_CTX_get_error_depth(store) > 0)
        return 1;
    auto* ssl = static_cast<SSL*>(
        ssl_api.X509_STORE_CTX_get_ex_data(store, ssl_api.SSL_get_ex_data_X509_STORE_CTX_idx()));
    SslLink* link;
    {
        std::lock_guard<std::mutex> lock(ssl_mutex);
        link = ssl_link_of_ssl(ssl);
    }
    if (!link)
        return 0;
    if (link->prompt_open.load()) {
        if (link->prompt_cancel)
            link->prompt_cancel->store(1);
        return 1;
    }
    // Once accepted, later calls for the same link pass without asking again.
    if (link->accepted.load())
        return 1;
    SslCertRecord r;
    if (!ssl_cert_read(ssl_api.X509_STORE_CTX_get_current_cert(store), r))
        return 0;
    int error = ssl_api.X509_STORE_CTX_get_error(store);
    // A certificate above this one that was let through leaves its error in
    // the store: the server's own certificate then comes with a good result
    // while its chain did not verify. Only a chain without an error counts.
    const int verified = preverify == 1 && error == 0 ? 1 : 0;
    r.preverify = verified;
    r.verify_result = ssl_api.X509_verify_cert_error_string(error);
    // Trusted unless the only problem is an issuer certificate that could not be found.
    r.trusted = (verified || error != kX509ErrUnableToGetIssuerCert) ? 1 : 0;
    r.host = link->host;
    r.port = link->port;
    r.valid_name = ssl_cert_host_matches(r, link->host);
    // Checked only after the record is filled, because the fingerprint comes from it.
    if (ssl_cache_has(r.fingerprint))
        return 1;
    if (verified && !r.expired && r.valid_name) {
        link->accepted = 1;
        return 1;
    }
    if (ssl_settings.show == 2)
        return 1;
    if (ssl_settings.show == 0) {
        if (link->owner_type == kSslOwnerServer)
            tell_owner(link->socket, 5156);
        return 0;
    }
    // An answer of 2 has had its certificate remembered already.
    int answer = ask_prompt(link, r);
    if (answer == 1 || answer == 2) {
        link->accepted = 1;
        return 1;
    }
    // Set for any other answer, including a prompt that timed out, was cancelled or could not be
    // shown.
    link->rejected_by_user = 1;
    return 0;
}
