/*
 * Loads and saves the ident and proxy settings between the main ini file and two globals, and
 * derives the user id an ident reply carries. Loading falls back to defaults for ports outside
 * 1-65535 and keeps only the first word of the proxy host and user id. It also moves an old plain
 * or scrambled proxy password into the enciphered "pw" key. Saving writes the same keys back,
 * enciphering the password with the key loading deciphers it with.
 */
#include "irc/link/net_settings.h"

#include <cctype>
#include <cstdlib>

#include "model/connection.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/secret_cipher.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"

IdentSettings ident_settings;
ProxySettings proxy_settings;

namespace {

// The one key for enciphering on save and deciphering on load; a "pw" value enciphered under any
// other key fails to decipher and loads as no password.
const char* const kCipherKey = "vultz";

std::string read_key(const char* section, const char* key, const char* def)
{
    std::string out;
    ini_read(section, key, def, out, kShortTextSize, main_ini_path);
    return out;
}

void write_key(const char* section, const char* key, const std::string& value)
{
    ini_write(section, key, value.c_str(), main_ini_path);
}

bool is_yes(const std::string& v) { return text_equal_nocase(v, "yes"); }

// The length of a character at `pos`: a whole UTF-8 sequence, else one byte.
std::size_t char_length(const std::string& text, std::size_t pos)
{
    // A result of zero or less still advances one byte, so the character loops below always make
    // progress.
    const int n = utf8_sequence_at(text, pos);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// Cut to 10 characters, then at the first blank.
std::string ident_cut(const std::string& text)
{
    std::size_t end = 0;
    for (int count = 0; end < text.size() && count < 10; ++count)
        end += char_length(text, end);
    // The cut counts characters, not bytes: "john smith jr" keeps "john smith", then the blank cut
    // leaves "john".
    std::string t = text.substr(0, end);
    std::size_t blank = t.find(' ');
    if (blank != std::string::npos)
        t.resize(blank);
    return t;
}

} // namespace

void ident_settings_load()
{
    ident_settings.enabled = is_yes(read_key("ident", "active", "no"));
    ident_settings.userid = read_key("ident", "userid", "");
    ident_settings.system = read_key("ident", "system", "UNIX");
    if (ident_settings.system.empty())
        ident_settings.system = "UNIX";
    int port = std::atoi(read_key("ident", "port", "113").c_str());
    // atoi gives 0 for a non-number, so text, 0, negatives and 65536 or more all become 113.
    ident_settings.port = port > 0 && port < 65536 ? port : 113;
}

void ident_settings_save()
{
    write_key("ident", "active", ident_settings.enabled ? "yes" : "no");
    write_key("ident", "userid", ident_settings.userid);
    write_key("ident", "system", ident_settings.system.empty() ? "UNIX" : ident_settings.system);
    write_key("ident", "port", std::to_string(ident_settings.port > 0 ? ident_settings.port : 113));
}

void proxy_settings_load()
{
    ProxySettings& p = proxy_settings;
    p.enabled = is_yes(read_key("socks", "enabled", "no"));
    p.host = text_first_word_of(read_key("socks", "hostname", ""));
    int port = std::atoi(read_key("socks", "port", "1080").c_str());
    p.port = port > 0 && port < 65536 ? port : 1080;
    p.userid = text_first_word_of(read_key("socks", "userid", ""));
    // The enciphered form is a third longer than the password: it is read
    // whole, so that a long password comes back as it was saved.
    p.password.clear();
    ini_read("socks", "pw", "", p.password, kLongTextSize, main_ini_path);
    if (p.password.empty()) {
        // Older files keep the password plain ("password") or scrambled
        // ("pass"); it is enciphered into "pw" once and the old key goes.
        std::string plain = read_key("socks", "password", "");
        if (plain.empty()) {
            plain = read_key("socks", "pass", "");
            // Only the "pass" value is scrambled; the "password" value is taken as it stands.
            pw_unscramble(plain);
        }
        // crypt_encrypt_text enciphers plain in place, so both the key written and p.password hold
        // the enciphered form until the decipher below.
        if (!plain.empty() && crypt_encrypt_text(plain, kCipherKey)) {
            write_key("socks", "pw", plain);
            p.password = plain;
        }
        ini_write("socks", "password", nullptr, main_ini_path);
        ini_write("socks", "pass", nullptr, main_ini_path);
    }
    // A form that deciphers into no text (another key's, or damaged by
    // hand) is no password the user typed.
    if (!p.password.empty() && (!crypt_decrypt_text(p.password, kCipherKey) || !secret_text_readable(p.password)))
        p.password.clear();
    std::string method = read_key("socks", "method", "4");
    // "5" must match exactly and "proxy" in any case; anything else, "4" and empty included, is
    // SOCKS4.
    p.method = method == "5" ? kProxySocks5 : text_equal_nocase(method, "proxy") ? kProxyHttp : kProxySocks4;
    p.dcc = is_yes(read_key("socks", "dccs", "no"));
    // Unlike the other yes/no keys, this one defaults to yes.
    p.use_ip = is_yes(read_key("socks", "useip", "yes"));
    std::string masks;
    ini_read("socks", "masks", "", masks, kMediumTextSize, main_ini_path);
    p.masks = masks;
}

void proxy_settings_save()
{
    const ProxySettings& p = proxy_settings;
    write_key("socks", "enabled", p.enabled ? "yes" : "no");
    write_key("socks", "hostname", p.host);
    write_key("socks", "port", std::to_string(p.port));
    write_key("socks", "userid", p.userid);
    // A copy, so the password in memory stays plain; a failed encipher writes an empty "pw".
    std::string pw = p.password;
    if (!pw.empty() && !crypt_encrypt_text(pw, kCipherKey))
        pw.clear();
    write_key("socks", "pw", pw);
    write_key("socks", "method", p.method == kProxySocks5 ? "5" : p.method == kProxyHttp ? "proxy" : "4");
    write_key("socks", "dccs", p.dcc ? "yes" : "no");
    write_key("socks", "useip", p.use_ip ? "yes" : "no");
    write_key("socks", "masks", p.masks.substr(0, kMediumText));
}

std::string opt_ident_userid(const std::string& text, const Connection* conn)
{
    std::string id = ident_cut(text);
    // The identity fields are read only for a live connection, and only when the given text yields
    // nothing.
    if (id.empty() && conn_is_live(conn)) {
        const std::string& email = conn->live_identity[1].empty() ? conn->stored_identity[1]
                                                                  : conn->live_identity[1];
        // Without an "@", find gives npos and the whole address is kept.
        const std::string user = email.substr(0, email.find('@'));
        const std::string& nick = conn->live_identity[2].empty() ? conn->stored_identity[2]
                                                                 : conn->live_identity[2];
        const std::string& full = conn->live_identity[0].empty() ? conn->stored_identity[0]
                                                                 : conn->live_identity[0];
        // Candidates are tried in order (user part of the address, nick, full name); the first
        // that is not empty after the cut wins.
        for (const std::string* candidate : {&user, static_cast<const std::string*>(&nick), static_cast<const std::string*>(&full)}) {
            id = ident_cut(*candidate);
            if (!id.empty())
                break;
        }
    }
    // What an ident reply may carry: every other character, a letter
    // outside ASCII too, becomes one "_".
    std::string out;
    // Stepping by whole characters makes a multi-byte letter one "_": "jörg" becomes "j_rg".
    for (std::size_t pos = 0; pos < id.size(); pos += char_length(id, pos)) {
        const char ch = id[pos];
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '.' || ch == '_';
        out += plain ? ch : '_';
    }
    return out;
}
