// What a chat peer or a DCC-server caller sends, read byte by byte: lines,
// offers, request lines and the server's settings. Nothing a peer sends
// grows without bound or is read past its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"

namespace {

// Hands the bytes to the reader in reads of `chunk` bytes and gathers every line passed to the
// callback. The callback always returns true, so no read is cut short and `feed`'s own result is
// not checked here.
std::vector<std::string> feed_all(DccLineReader& r, const std::string& bytes, std::size_t chunk)
{
    std::vector<std::string> out;
    // The last read takes only what is left: 12 bytes in chunks of 5 go as 5, 5 and 2. A `chunk`
    // of 0 would never advance `i`, so callers pass only positive sizes.
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        r.feed(bytes.data() + i, std::min(chunk, bytes.size() - i), [&](const std::string& l) {
            out.push_back(l);
            return true;
        });
    return out;
}

}  // namespace

TEST(DccLineReader, LinesAcrossReadsOfAnyLength)
{
    // `rest` is what must stay in the reader's `line` buffer because no line end has come for it
    // yet.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"plain", "hello\nworld\n", {"hello", "world"}, ""},
        {"crlf and tabs dropped", "a\tb\r\nc\r\n", {"ab", "c"}, ""},
        {"no line end yet", "partial", {}, "partial"},
        {"empty lines handed on", "\n\nx\n", {"", "", "x"}, ""},
        {"binary kept", std::string("\x01\x02\xff\x00z\n", 6), {std::string("\x01\x02\xff\x00z", 5)}, ""},
        {"action", "\x01" "ACTION waves\x01\n", {"\x01" "ACTION waves\x01"}, ""},
    };
    for (const Case& c : cases) {
        // Each case is read one byte at a time, three at a time (which splits "\r\n" in some
        // cases) and all at once, and all three must give the same lines and rest.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
            DccLineReader r;
            EXPECT_EQ(feed_all(r, c.bytes, chunk), c.lines);
            EXPECT_EQ(r.line, c.rest);
        }
    }
}

TEST(DccLineReader, LongLinesAreCutAtTheUsableLength)
{
    // Exactly 4,150 characters wait for the next character; the 4,151st
    // hands the line on whole.
    DccLineReader r;
    // The reads are 1000 bytes each, so this line crosses several of them without any line being
    // handed on.
    const std::string exact(kChatLineMax, 'a');
    EXPECT_TRUE(feed_all(r, exact, 1000).empty());
    EXPECT_EQ(r.line.size(), kChatLineMax);
    std::vector<std::string> got = feed_all(r, "b", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], exact + "b");
    // The buffer is left empty once the overlong line has gone out, so nothing from it leaks into
    // the next line.
    EXPECT_TRUE(r.line.empty());

    // Ten megabytes without a line end: cut into bounded lines, never held
    // whole.
    DccLineReader flood;
    // 10,485,760 bytes with kChatLineMax at 4,150 make 2,526 lines of 4,151 bytes (10,485,426
    // bytes), leaving 334 bytes waiting in `flood.line`.
    const std::string big(10 * 1024 * 1024, 'z');
    std::size_t count = 0, longest = 0;
    // Each read is kChatLineMax bytes, so the cut point (every 4,151st byte) falls inside a read
    // rather than at its end.
    for (std::size_t i = 0; i < big.size(); i += kChatLineMax)
        flood.feed(big.data() + i, std::min(kChatLineMax, big.size() - i), [&](const std::string& l) {
            ++count;
            longest = std::max(longest, l.size());
            return true;
        });
    // No line goes out longer than kChatLineMax + 1, because a line is handed on as soon as the
    // byte after the limit arrives.
    EXPECT_EQ(longest, kChatLineMax + 1);
    EXPECT_EQ(count, big.size() / (kChatLineMax + 1));
    EXPECT_LE(flood.line.size(), kChatLineMax);
}

// A character whose first bytes would end a cut line starts the next line
// whole; a character that ends exactly at the cut, a plain byte, or bytes
// that are no character stay with the cut line. Any read size gives the
// same lines.
TEST(DccLineReader, ALongLineIsNeverCutInsideACharacter)
{
    const std::string a(kChatLineMax, 'a');
    // These are the UTF-8 forms of two-, three- and four-byte characters. Trimming `a` by 0, 1 or
    // 2 bytes moves where such a character lies relative to the 4,151st byte.
    const std::string sh = "\xC5\x9F", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"two bytes across the cut", a + sh + "x\n", {a, sh + "x"}},
        {"three bytes across the cut", a.substr(1) + euro + "\n", {a.substr(1), euro}},
        {"four bytes across the cut", a.substr(2) + smile + "\n", {a.substr(2), smile}},
        {"three bytes ending at the cut", a.substr(2) + euro + "y\n", {a.substr(2) + euro, "y"}},
        {"plain byte at the cut", a + "b\n", {a + "b", ""}},
        {"stray tail bytes", a + "\x80\x80\n", {a + "\x80", "\x80"}},
        {"a first byte with no tail", a + "\xC5" "b\n", {a, "\xC5" "b"}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
            DccLineReader r;
            EXPECT_EQ(feed_all(r, c.bytes, chunk), c.lines);
            // Every case ends in "\n", so nothing may be left waiting.
            EXPECT_TRUE(r.line.empty());
        }
    }
}

TEST(DccLineReader, StopsWhenTheSessionGoes)
{
    DccLineReader r;
    int seen = 0;
    const std::string bytes = "one\ntwo\nthree\n";
    // The callback returns true for "one" and false for "two". `feed` then returns false and never
    // hands on "three", which is why `seen` stops at 2.
    EXPECT_FALSE(r.feed(bytes.data(), bytes.size(), [&](const std::string&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

TEST(DccChatOffer, OffersAreReadOrRefused)
{
    struct Case {
        const char* text;
        bool ok;
        const char* ip;
        int port;
        int token;
    } cases[] = {
        {"DCC CHAT chat 2130706433 5000", true, "127.0.0.1", 5000, 0},
        {"dcc chat CHAT 2130706433 65535", true, "127.0.0.1", 65535, 0},
        {"DCC CHAT chat 127.0.0.1 1", true, "127.0.0.1", 1, 0},
        {"DCC CHAT chat 2130706433 0 77", true, "127.0.0.1", 0, 77},   // passive
        {"DCC CHAT chat 2130706433 4000 77", true, "127.0.0.1", 4000, 77},  // reply to a passive offer
        {"DCC CHAT chat 2130706433 19", false, "", 0, 0},              // the chargen port
        {"DCC CHAT chat 2130706433 0", false, "", 0, 0},               // no port, no token
        {"DCC CHAT chat 2130706433 0 0", true, "127.0.0.1", 0, 0},     // passive, token 0
        {"DCC CHAT chat 2130706433 0 00", true, "127.0.0.1", 0, 0},
        {"DCC CHAT chat 2130706433 0 2147483647", true, "127.0.0.1", 0, 2147483647},
        {"DCC CHAT chat 2130706433 0 2147483648", false, "", 0, 0},
        {"DCC CHAT chat 2130706433 0 -1", false, "", 0, 0},
        {"DCC CHAT chat 2130706433 19 0", false, "", 0, 0},
        {"DCC CHAT chat 2130706433 4000 0", true, "127.0.0.1", 4000, 0},
        {"DCC CHAT chat 2130706433 65536", false, "", 0, 0},
        {"DCC CHAT chat 4294967296 5000", false, "", 0, 0},            // beyond 32 bits
        {"DCC CHAT chat -1 5000", false, "", 0, 0},
        {"DCC CHAT chat host.example 5000", false, "", 0, 0},
        // The address of no host, in each of its forms, only in a passive offer.
        {"DCC CHAT chat 0 5000", false, "", 0, 0},
        {"DCC CHAT chat 0.0.0.0 5000", false, "", 0, 0},
        {"DCC CHAT chat :: 5000", false, "", 0, 0},
        {"DCC CHAT chat [::] 5000", false, "", 0, 0},
        {"DCC CHAT chat 0:0:0:0:0:0:0:0 5000", false, "", 0, 0},
        {"DCC CHAT chat ::ffff:0.0.0.0 5000", false, "", 0, 0},
        {"DCC CHAT chat 0 0 12", true, "0.0.0.0", 0, 12},
        {"DCC CHAT chat :: 0 12", true, "::", 0, 12},
        {"DCC CHAT chat ::1 5000", true, "::1", 5000, 0},
        {"DCC CHAT chat ::ffff:127.0.0.1 5000", true, "::ffff:127.0.0.1", 5000, 0},
        {"DCC CHAT chat ::ff00:0:0 5000", true, "::ff00:0:0", 5000, 0},
        {"DCC CHAT chat 0.0.0.1 5000", true, "0.0.0.1", 5000, 0},
        {"DCC CHAT chat 2130706433 50x0", false, "", 0, 0},
        {"DCC CHAT chat 2130706433 5000 tok", false, "", 0, 0},
        {"DCC CHAT chat 2130706433", false, "", 0, 0},
        {"DCC CHAT", false, "", 0, 0},
        {"DCC SEND chat 2130706433 5000", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DccChatOffer o = dccchat_parse_offer(c.text);
        EXPECT_EQ(o.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(o.ip, c.ip);
            EXPECT_EQ(o.port, c.port);
            EXPECT_EQ(o.token, c.token);
            // Passive exactly when the port is 0: those rows carry a token word.
            EXPECT_EQ(o.passive(), c.port == 0);
        }
    }
    // A token word on a real port asks nobody to listen; its absence is kept apart from "0".
    EXPECT_TRUE(dccchat_parse_offer("DCC CHAT chat 2130706433 4000 0").has_token);
    // `has_token` tells "4000 0" apart from "4000", which both give token 0.
    EXPECT_FALSE(dccchat_parse_offer("DCC CHAT chat 2130706433 4000").has_token);
    // A long run of garbage words is refused without reading it all.
    EXPECT_FALSE(dccchat_parse_offer("DCC CHAT chat " + std::string(100000, '9') + " 5").ok);
}

TEST(DccServerLines, RequestLinesAndTheirChecks)
{
    // `number` is the leading request code, `nick` the sanitized second word and `rest` everything
    // after it, inner spaces kept.
    struct Case {
        std::string line;
        bool ok;
        int number;
        const char* nick;
        const char* rest;
    } cases[] = {
        {"100 alice\n", true, 100, "alice", ""},
        {"110 bob\r\n", true, 110, "bob", ""},
        {"  120   carol 12345 my file.txt\n", true, 120, "carol", "12345 my file.txt"},
        {"130 d.v|x folder\\f.txt\n", true, 130, "d_v_x", "folder\\f.txt"},  // odd characters made '_'
        {"101 [srv]^_`{}()-\n", true, 101, "[srv]^_`{}()-", ""},
        {"100\n", false, 0, "", ""},                  // no nick
        {"100 \n", false, 0, "", ""},
        {"\r\n", false, 0, "", ""},
        {"", false, 0, "", ""},
        {"abc alice\n", false, 0, "", ""},            // no number
        {"1x0 alice\n", false, 0, "", ""},
        {"99999999999 alice\n", false, 0, "", ""},
        {"100 " + std::string(256, 'n') + "\n", false, 0, "", ""},  // nick too long
        {"100 " + std::string(255, 'n') + "\n", true, 100, "", ""},
        {std::string("\x16\x03\x01\x02\x00", 5), false, 0, "", ""},  // a TLS hello, not a request
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DccServerRequest r;
        EXPECT_EQ(dccserver_parse_request(c.line, r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.number, c.number);
            // An empty expected nick means only the number and rest are compared.
            if (*c.nick) {
                EXPECT_EQ(r.nick, c.nick);
            }
            EXPECT_EQ(r.rest, c.rest);
        }
    }
}

// Both '\\' and '/' count as folder separators, and only the last part of the path is kept,
// written back into `n`.
TEST(DccServerLines, FileNamesLoseTheirFolders)
{
    struct Case {
        const char* given;
        const char* name;  // empty: refused
    } cases[] = {
        {"song.mp3", "song.mp3"},
        {"c:\\music\\song.mp3", "song.mp3"},
        {"../../etc/passwd", "passwd"},
        {"dir/", ""},
        {"..", ""},
        {"nul", ""},
    };
    for (const Case& c : cases) {
        std::string n = c.given;
        const bool ok = dccserver_check_file_name(n);
        EXPECT_EQ(ok, *c.name != '\0') << c.given;
        if (ok) {
            EXPECT_EQ(n, c.name) << c.given;
        }
    }
}

TEST(DccServerSettingsText, ReadAndWrittenInOrder)
{
    DccServerSettings s;
    // The settings are six comma-separated numbers, and a default object writes "0,59,1,1,1,1".
    EXPECT_EQ(dccserver_settings_text(s), "0,59,1,1,1,1");
    s = dccserver_settings_from("1,5959,0,1,0,1");
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.port, 5959);
    EXPECT_EQ(s.sends, 0);
    EXPECT_EQ(s.fserve, 0);
    EXPECT_EQ(dccserver_settings_text(s), "1,5959,0,1,0,1");
    // Missing and bad values keep their defaults; the port stays 16 bits.
    s = dccserver_settings_from("1,x");
    EXPECT_EQ(s.port, 59);
    EXPECT_EQ(s.chats, 1);
    // The port is kept to 16 bits: 65537 wraps to 1.
    s = dccserver_settings_from("0,65537");
    EXPECT_EQ(s.port, 1);
    // Empty text leaves every field at its default, so it writes back the default string.
    s = dccserver_settings_from("");
    EXPECT_EQ(dccserver_settings_text(s), "0,59,1,1,1,1");
}

TEST(DccServerLines, SendTargetsNameAnAddressAndAPort)
{
    struct Case {
        std::string text;
        int ok;
        std::string nick;
        std::string address;
        int port;
    } cases[] = {
        {"10.0.0.5", 1, "10.0.0.5", "10.0.0.5", 59},
        {"friend 10.0.0.5:6000", 1, "friend", "10.0.0.5", 6000},
        {"10.0.0.5:6000 friend", 1, "friend", "10.0.0.5", 6000},
        {"  friend   host.example.org:1", 1, "friend", "host.example.org", 1},
        {"host.example.org:65535", 1, "host.example.org", "host.example.org", 65535},
        {"friend 10.0.0.5:65536", 0, "", "", 0},
        {"friend 10.0.0.5:0", 0, "", "", 0},
        {"friend 10.0.0.5:", 0, "", "", 0},
        {"friend 10.0.0.5:-1", 0, "", "", 0},
        {"friend 10.0.0.5:80x", 0, "", "", 0},
        // A port is at most five digits, zeros before it counted.
        {"friend 10.0.0.5:00080", 1, "friend", "10.0.0.5", 80},
        {"friend 10.0.0.5:000080", 0, "", "", 0},
        {"friend 10.0.0.5:18446744073709551617", 0, "", "", 0},
        {"friend other", 0, "", "", 0},
        {"", 0, "", "", 0},
        {"x " + std::string(300, 'a') + ".org", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters so the long-address case stays readable.
        SCOPED_TRACE(c.text.substr(0, 40));
        // These starting values make sure that, on success, the nick, address and port compared
        // below were written by the call and not left over from setup.
        std::string nick = "unchanged", address;
        int port = -1;
        EXPECT_EQ(dccsend_server_target(c.text, nick, address, port), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(nick, c.nick);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, c.port);
    }
}
