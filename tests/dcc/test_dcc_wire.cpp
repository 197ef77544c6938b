// The DCC request reader and the acknowledgement words: what peers put on
// the wire is read whole, and what a hostile peer sends is refused with the
// fault that names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcc/dcc_engine.h"
#include "dcc/dcc_wire.h"

namespace {

struct OfferCase {
    const char* text;
    int kind;
    int fault;
    const char* file;      // the safe name (SEND)
    const char* offered;   // the name as offered
    const char* address;   // dotted (SEND)
    int port;
    long long size;        // SEND size, RESUME/ACCEPT position
    int token;
};

const std::vector<OfferCase> kOffers = {
    // What peers send.
    {"DCC SEND file.txt 2130706433 5000 1234", kDccOfferSend, kDccOfferOk, "file.txt", "file.txt", "127.0.0.1", 5000, 1234, 0},
    {"DCC SEND \"my file.txt\" 3232235777 5000 1234", kDccOfferSend, kDccOfferOk, "my file.txt", "my file.txt", "192.168.1.1", 5000, 1234, 0},
    {"DCC TSEND file.txt 2130706433 5000 1234", kDccOfferSend, kDccOfferOk, "file.txt", "file.txt", "127.0.0.1", 5000, 1234, 0},
    {"dcc send empty 2130706433 1024 0", kDccOfferSend, kDccOfferOk, "empty", "empty", "127.0.0.1", 1024, 0, 0},
    {"DCC SEND nosize 2130706433 5000", kDccOfferSend, kDccOfferOk, "nosize", "nosize", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND big.iso 2130706433 5000 5000000000", kDccOfferSend, kDccOfferOk, "big.iso", "big.iso", "127.0.0.1", 5000, 5000000000LL, 0},
    {"DCC SEND x 2130706433 5000 12.9", kDccOfferSend, kDccOfferOk, "x", "x", "127.0.0.1", 5000, 12, 0},
    {"DCC SEND p.bin 16843009 0 300 42", kDccOfferSend, kDccOfferOk, "p.bin", "p.bin", "1.1.1.1", 0, 300, 42},
    {"DCC SEND  spaced   2130706433   5000  7", kDccOfferSend, kDccOfferOk, "spaced", "spaced", "127.0.0.1", 5000, 7, 0},
    {"DCC SEND a 4294967295 65535 1", kDccOfferSend, kDccOfferOk, "a", "a", "255.255.255.255", 65535, 1, 0},
    // Names that try to leave the folder or hide.
    {"DCC SEND ..\\..\\notes.txt 2130706433 5000", kDccOfferSend, kDccOfferOk, "notes.txt", "..\\..\\notes.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND ../../etc/passwd 2130706433 5000 1", kDccOfferSend, kDccOfferOk, "passwd", "../../etc/passwd", "127.0.0.1", 5000, 1, 0},
    {"DCC SEND .bashrc 2130706433 5000 1", kDccOfferSend, kDccOfferOk, "_bashrc", ".bashrc", "127.0.0.1", 5000, 1, 0},
    {"DCC SEND \"a\x01" "b|c.txt\" 2130706433 5000 1", kDccOfferSend, kDccOfferOk, "a_b_c.txt", "a\x01" "b|c.txt", "127.0.0.1", 5000, 1, 0},
    {"DCC SEND .. 2130706433 5000 1", kDccOfferSend, kDccOfferOk, "_", "..", "127.0.0.1", 5000, 1, 0},
    {"DCC SEND ../ 2130706433 5000 1", kDccOfferSend, kDccOfferBadName, "", "../", "", 0, -1, 0},
    {"DCC SEND nul 2130706433 5000 1", kDccOfferSend, kDccOfferBadName, "", "nul", "", 0, -1, 0},
    // Malformed numbers and words.
    {"DCC SEND", kDccOfferSend, kDccOfferMalformed, "", "", "", 0, -1, 0},
    {"DCC SEND file.txt 2130706433", kDccOfferSend, kDccOfferMalformed, "", "file.txt", "", 0, -1, 0},
    {"DCC SEND file.txt localhost 5000 1", kDccOfferSend, kDccOfferMalformed, "file.txt", "file.txt", "", 0, -1, 0},
    {"DCC SEND file.txt 4294967296 5000 1", kDccOfferSend, kDccOfferMalformed, "file.txt", "file.txt", "", 0, -1, 0},
    {"DCC SEND file.txt -1 5000 1", kDccOfferSend, kDccOfferMalformed, "file.txt", "file.txt", "", 0, -1, 0},
    // Address 0 with a port would connect to this machine itself; a passive
    // offer's address is never connected to.
    {"DCC SEND file.txt 0 5000 1", kDccOfferSend, kDccOfferMalformed, "file.txt", "file.txt", "", 0, -1, 0},
    {"DCC SEND file.txt 0 1 1 5", kDccOfferSend, kDccOfferMalformed, "file.txt", "file.txt", "", 0, -1, 0},
    {"DCC SEND p.bin 0 0 300 42", kDccOfferSend, kDccOfferOk, "p.bin", "p.bin", "0.0.0.0", 0, 300, 42},
    {"DCC SEND file.txt 1 5000 1", kDccOfferSend, kDccOfferOk, "file.txt", "file.txt", "0.0.0.1", 5000, 1, 0},
    {"DCC SEND file.txt 2130706433 19 1", kDccOfferSend, kDccOfferBadPort, "file.txt", "file.txt", "127.0.0.1", 0, -1, 0},
    {"DCC SEND file.txt 2130706433 65555 1", kDccOfferSend, kDccOfferBadPort, "file.txt", "file.txt", "127.0.0.1", 0, -1, 0},
    {"DCC SEND file.txt 2130706433 -5 1", kDccOfferSend, kDccOfferBadPort, "file.txt", "file.txt", "127.0.0.1", 0, -1, 0},
    {"DCC SEND file.txt 2130706433 0 1", kDccOfferSend, kDccOfferBadPort, "file.txt", "file.txt", "127.0.0.1", 0, 1, 0},
    {"DCC SEND file.txt 2130706433 5000 -1", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 1e9", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 99999999999999999999", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 9223372036854775808", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 9223372036854775807", kDccOfferSend, kDccOfferOk, "file.txt", "file.txt", "127.0.0.1", 5000, 9223372036854775807LL, 0},
    // Twenty digits past 64 bits: refused, never wrapped into range (2^64
    // would read as 0, 2^65 as 0 too).
    {"DCC SEND file.txt 2130706433 5000 18446744073709551615", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 18446744073709551616", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 18446744073709551617.5", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND file.txt 2130706433 5000 36893488147419103232", kDccOfferSend, kDccOfferBadSize, "file.txt", "file.txt", "127.0.0.1", 5000, -1, 0},
    {"DCC SEND \"never closed 2130706433 5000 1", kDccOfferSend, kDccOfferMalformed, "", "", "", 0, -1, 0},
    // Resume and accept.
    {"DCC RESUME file.txt 5000 1000", kDccOfferResume, kDccOfferOk, "", "file.txt", "", 5000, 1000, 0},
    {"DCC RESUME \"my file.txt\" 0 8192 7", kDccOfferResume, kDccOfferOk, "", "my file.txt", "", 0, 8192, 7},
    {"DCC RESUME file.txt 5000 6000000000", kDccOfferResume, kDccOfferOk, "", "file.txt", "", 5000, 6000000000LL, 0},
    {"DCC RESUME file.txt 5000 18446744073709551616", kDccOfferResume, kDccOfferBadSize, "", "file.txt", "", 5000, -1, 0},
    {"DCC ACCEPT file.txt 5000 18446744073709559808", kDccOfferAccept, kDccOfferBadSize, "", "file.txt", "", 5000, -1, 0},
    {"DCC RESUME file.txt 5000 -1", kDccOfferResume, kDccOfferBadSize, "", "file.txt", "", 5000, -1, 0},
    {"DCC RESUME file.txt 5000", kDccOfferResume, kDccOfferMalformed, "", "file.txt", "", 0, -1, 0},
    {"DCC ACCEPT \"file.txt\" 5000 1000", kDccOfferAccept, kDccOfferOk, "", "file.txt", "", 5000, 1000, 0},
    {"DCC ACCEPT file.txt 70000 1000", kDccOfferAccept, kDccOfferBadPort, "", "file.txt", "", 0, -1, 0},
    // Not ours.
    {"DCC CHAT chat 2130706433 5000", kDccOfferNone, kDccOfferOk, "", "", "", 0, -1, 0},
    {"VERSION", kDccOfferNone, kDccOfferOk, "", "", "", 0, -1, 0},
};

TEST(DccOfferReader, ReadsWhatPeersSendAndRefusesWhatNoTransferCanUse)
{
    for (const OfferCase& c : kOffers) {
        SCOPED_TRACE(c.text);
        DccOffer o = dcc_parse_offer(c.text);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.fault, c.fault);
        if (o.kind == kDccOfferNone)
            continue;
        EXPECT_EQ(o.offered_name, c.offered);
        if (c.fault != kDccOfferOk && c.fault != kDccOfferBadSize)
            continue;
        EXPECT_EQ(o.file, c.file);
        EXPECT_EQ(o.address_text, c.address);
        EXPECT_EQ(o.port, c.port);
        if (c.fault == kDccOfferOk) {
            EXPECT_EQ(o.size, c.size);
            EXPECT_EQ(o.token, c.token);
        }
    }
}

// Peers pick the token of a passive offer from 0 up: port 0 with a token
// word is passive whatever the token's value, and port 0 without one is
// refused. A token word on a nonzero port is read but asks nobody to listen.
TEST(DccOfferReader, PortZeroWithAnyTokenWordIsPassiveAndWithoutOneIsRefused)
{
    struct Case {
        const char* text;
        int fault;
        int port;
        int token;
        bool has_token;
        bool passive;
    } cases[] = {
        {"DCC SEND p.bin 16843009 0 300 0", kDccOfferOk, 0, 0, true, true},
        {"DCC SEND p.bin 16843009 0 300 00", kDccOfferOk, 0, 0, true, true},
        {"DCC TSEND p.bin 16843009 0 0 0", kDccOfferOk, 0, 0, true, true},
        {"DCC SEND p.bin 16843009 0 300 42", kDccOfferOk, 0, 42, true, true},
        {"DCC SEND p.bin 16843009 0 300 2147483647", kDccOfferOk, 0, 2147483647, true, true},
        {"DCC SEND p.bin 16843009 0 300 2147483648", kDccOfferMalformed, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 0 300 99999999999999999999999", kDccOfferMalformed, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 0 300 x", kDccOfferMalformed, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 0 300", kDccOfferBadPort, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 0", kDccOfferBadPort, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 19 300 0", kDccOfferBadPort, 0, 0, false, false},
        {"DCC SEND p.bin 16843009 5000 300 0", kDccOfferOk, 5000, 0, true, false},
        {"DCC SEND p.bin 16843009 5000 300", kDccOfferOk, 5000, 0, false, false},
        {"DCC RESUME \"p.bin\" 0 8192 0", kDccOfferOk, 0, 0, true, true},
        {"DCC ACCEPT \"p.bin\" 0 8192 0", kDccOfferOk, 0, 0, true, true},
        {"DCC ACCEPT \"p.bin\" 0 8192", kDccOfferOk, 0, 0, false, false},
        {"DCC ACCEPT \"p.bin\" 0 8192 2147483648", kDccOfferMalformed, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DccOffer o = dcc_parse_offer(c.text);
        EXPECT_EQ(o.fault, c.fault);
        if (c.fault != kDccOfferOk)
            continue;
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.token, c.token);
        EXPECT_EQ(o.has_token, c.has_token);
        EXPECT_EQ(o.passive(), c.passive);
    }
}

TEST(DccOfferReader, LongNamesAreRefusedAtTheLimitAndQuotedNamesJoinAtMostFiftyWords)
{
    const std::string at_limit(kDccNameMax, 'a');
    EXPECT_EQ(dcc_parse_offer("DCC SEND " + at_limit + " 2130706433 5000 1").fault, kDccOfferOk);
    const std::string over(kDccNameMax + 1, 'a');
    EXPECT_EQ(dcc_parse_offer("DCC SEND " + over + " 2130706433 5000 1").fault, kDccOfferMalformed);
    EXPECT_EQ(dcc_parse_offer("DCC SEND " + std::string(5000, 'x') + " 2130706433 5000 1").fault,
              kDccOfferMalformed);

    std::string words = "\"w";
    for (int i = 3; i < kDccQuoteLastWord; ++i)
        words += " w";
    DccOffer inside = dcc_parse_offer("DCC SEND " + words + " w\" 2130706433 5000 1");
    EXPECT_EQ(inside.fault, kDccOfferOk);
    EXPECT_EQ(inside.port, 5000);
    DccOffer beyond = dcc_parse_offer("DCC SEND " + words + " w w\" 2130706433 5000 1");
    EXPECT_EQ(beyond.fault, kDccOfferMalformed);
}

TEST(DccOfferWriter, WritesNamesSizesAndTokensAsPeersReadThem)
{
    EXPECT_EQ(dcc_offer_name("my file.txt", true), "my_file.txt");
    EXPECT_EQ(dcc_offer_name("my file.txt", false), "\"my file.txt\"");
    EXPECT_EQ(dcc_offer_name("plain.txt", false), "plain.txt");
    EXPECT_EQ(dcc_send_offer_text("a.bin", 3232235778u, 5000, 5000000000LL, 0, false),
              "DCC SEND a.bin 3232235778 5000 5000000000");
    EXPECT_EQ(dcc_send_offer_text("a.bin", 4294967295u, 0, 0, 12, true), "DCC SEND a.bin 4294967295 0 0 12");
    EXPECT_EQ(dcc_resume_text("RESUME", "a b", 5000, 8192, 0, false), "DCC RESUME \"a b\" 5000 8192");
    EXPECT_EQ(dcc_resume_text("ACCEPT", "a", 0, 6000000000LL, 9, true), "DCC ACCEPT \"a\" 0 6000000000 9");
    // A peer's token 0 is written back when the answer carries a token.
    EXPECT_EQ(dcc_send_offer_text("a.bin", 2130706433u, 40000, 300, 0, true), "DCC SEND a.bin 2130706433 40000 300 0");
    EXPECT_EQ(dcc_resume_text("RESUME", "a", 0, 8192, 0, true), "DCC RESUME \"a\" 0 8192 0");
    // What the writer writes, the reader reads back.
    for (int token : {77, 0}) {
        SCOPED_TRACE(token);
        DccOffer back = dcc_parse_offer(dcc_send_offer_text("\"a b\"", 2130706433u, 0, 5000000000LL, token, true));
        EXPECT_EQ(back.fault, kDccOfferOk);
        EXPECT_EQ(back.file, "a b");
        EXPECT_EQ(back.size, 5000000000LL);
        EXPECT_EQ(back.token, token);
        EXPECT_TRUE(back.passive());
        DccOffer resume = dcc_parse_offer(dcc_resume_text("RESUME", "a b", 0, 8192, token, true));
        EXPECT_EQ(resume.fault, kDccOfferOk);
        EXPECT_EQ(resume.token, token);
        EXPECT_TRUE(resume.passive());
    }
}

// The name a file a peer sends is kept under: no folder part, no hidden
// file, no character a file name may not hold; bytes of other alphabets stay.
TEST(DccSafeName, KeepsTheBaseNameAndMakesWhatAFileNameMayNotHoldSafe)
{
    const struct {
        std::string offered;
        std::string safe;
    } cases[] = {
        {"song.mp3", "song.mp3"},
        {"a/b/c.txt", "c.txt"},
        {"a\\b\\c.txt", "c.txt"},
        {"../../etc/passwd", "passwd"},
        {"dir/", ""},
        {"", ""},
        {"x", "x"},
        {"a b", "a b"},                                    // 32, a blank, stays
        {"a\x1f" "b", "a_b"},                                // 31, the last control character
        {"\x01" "x", "_x"},
        {"a\tb", "a_b"},
        {"a\x7f" "b", "a_b"},
        {"\xc3\xa7i\xc4\x9f" "dem.txt", "\xc3\xa7i\xc4\x9f" "dem.txt"},  // bytes above 127 stay
        {"a:b*c?d\"e<f>g|h^i", "a_b_c_d_e_f_g_h_i"},
        {".hidden", "_hidden"},
        {".", "_"},
        {"..", "_"},
        {"name. . ", "name"},
        {"a.", "a"},
        // Characters that turn the writing direction round, or control
        // characters of the second range, show a name other than the one
        // the file gets ("resim<RLO>gpj.sh" reads "resimhs.jpg"): each one
        // is a '_'. The letters beside them stay.
        {"resim\xe2\x80\xae" "gpj.sh", "resim_gpj.sh"},
        {"a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad" "e", "a_b_c_d_e"},
        {"\xe2\x81\xa6" "x\xe2\x81\xa7" "y\xe2\x81\xa8" "z\xe2\x81\xa9", "_x_y_z_"},
        {"a\xe2\x80\x8e" "b\xe2\x80\x8f" "c\xd8\x9c" "d", "a_b_c_d"},
        {"a\xc2\x80" "b\xc2\x9f" "c", "a_b_c"},
        {"\xe2\x80\x94" "tire\xe2\x80\xa6" "\xc2\xa0" "\xd8\xa8" ".txt",
         "\xe2\x80\x94" "tire\xe2\x80\xa6" "\xc2\xa0" "\xd8\xa8" ".txt"},  // a dash, an ellipsis, a no-break space, an Arabic letter
        {"\xe2\x80\xae" ".sh", "_.sh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dcc_safe_name(c.offered), c.safe) << c.offered;
}

// A name longer than the 255 bytes a file name may have is cut to fit, so
// that the file can still be written: the stem loses its end, a short
// extension stays, and no character of another alphabet is cut in two.
TEST(DccSafeName, NamesLongerThanAFileSystemHoldsAreCutToFitWithTheirExtension)
{
    std::string cedillas;
    for (int i = 0; i < 150; ++i)
        cedillas += "\xc3\xa7";
    const auto faces = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "\xF0\x9F\x98\x80";
        return out;
    };
    const struct {
        std::string offered;
        std::string safe;
    } cases[] = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(251, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {std::string(256, 'a'), std::string(255, 'a')},
        {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {"dir/" + std::string(1000, 'b') + ".tar", std::string(251, 'b') + ".tar"},
        // An extension too long to be one is cut like the rest.
        {"a." + std::string(300, 'e'), "a." + std::string(253, 'e')},
        {cedillas, cedillas.substr(0, 254)},
        {"a" + cedillas, "a" + cedillas.substr(0, 254)},
        {cedillas + ".mp3", cedillas.substr(0, 250) + ".mp3"},
        // Bytes that follow no first byte are no characters: the cut goes
        // through them, and the name never comes out hidden.
        {std::string(300, '\xbe') + ".txt", std::string(251, '\xbe') + ".txt"},
        {"a" + faces(80), "a" + faces(63)},  // a four-byte character at the cut goes whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.size());
        const std::string safe = dcc_safe_name(c.offered);
        EXPECT_EQ(safe, c.safe);
        EXPECT_LE(safe.size(), 255u);
        // Read through the offer, the name is the same.
        EXPECT_EQ(dcc_parse_offer("DCC SEND " + c.offered + " 2130706433 5000 1").file, c.safe);
    }
}

TEST(DccAckWords, WidthFollowsTheSizeAtTheFourGibibyteBoundary)
{
    EXPECT_EQ(dcc_ack_width(-1), 4);
    EXPECT_EQ(dcc_ack_width(0), 4);
    EXPECT_EQ(dcc_ack_width(4294967295LL), 4);
    EXPECT_EQ(dcc_ack_width(4294967296LL), 8);
    unsigned char b[8];
    dcc_ack_encode(0x0102030405060708LL, 8, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    dcc_ack_encode(0x1FFFFFFFELL, 4, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\xFF\xFF\xFF\xFE", 4));
}

struct AckCase {
    int width;
    std::vector<std::string> reads;
    int words;
    long long last;
};

TEST(DccAckWords, WordsSplitAcrossReadsAreJoinedBeforeTheyAreRead)
{
    const std::vector<AckCase> cases = {
        {4, {std::string("\x00\x00\x10\x00", 4)}, 1, 4096},
        {4, {std::string("\x00", 1), std::string("\x00\x10", 2), std::string("\x00", 1)}, 1, 4096},
        {4, {std::string("\x00\x00\x10\x00\x00\x00", 6)}, 1, 4096},
        {4, {std::string("\x00\x00\x10\x00\x00\x00", 6), std::string("\x20\x00", 2)}, 2, 8192},
        {4, {std::string("\xFF\xFF\xFF\xFF", 4)}, 1, 4294967295LL},
        {8, {std::string("\x00\x00\x00\x01", 4), std::string("\x00\x00\x00\x00", 4)}, 1, 4294967296LL},
        {8, {std::string("\x00\x00\x00\x01\x2A\x05\xF2", 7), std::string("\x00", 1)}, 1, 5000000000LL},
        {4, {std::string("\x00\x00\x10", 3)}, 0, -7},
        {4, {std::string()}, 0, -7},
    };
    for (const AckCase& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.last);
        DccAckReader r;
        r.width = c.width;
        std::int64_t last = -7;
        int words = 0;
        for (const std::string& part : c.reads)
            words += r.feed(part.data(), part.size(), last);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(last, c.last);
    }
}

// A word up to what was written moves the send on, the size ends it; an old
// word or the same one again does nothing; a word beyond what was written is
// a receiver claiming bytes it never got.
TEST(DccAckWords, AWordMovesTheSendEndsItOrFailsItByWhatWasWritten)
{
    const struct {
        long long acked, position, size, word;
        int verdict;
    } cases[] = {
        {0, 4096, 10000, 4096, kDccAckMore},
        {0, 4096, 10000, 1, kDccAckMore},
        {0, 4096, 10000, 4097, kDccAckBeyond},
        {4096, 4096, 10000, 4096, kDccAckNothing},
        {4096, 8192, 10000, 2048, kDccAckNothing},
        {4096, 8192, 10000, 0, kDccAckNothing},
        {8192, 10000, 10000, 9999, kDccAckMore},
        {8192, 10000, 10000, 10000, kDccAckAll},
        {8192, 10000, 10000, 10001, kDccAckBeyond},
        {0, 8704, 8704, 4194304, kDccAckBeyond},
        {0, 1, 1, 1, kDccAckAll},
        {4294967295LL, 5000000000LL, 5000000000LL, 5000000000LL, kDccAckAll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dccsend_ack_verdict(c.acked, c.position, c.size, c.word), c.verdict)
            << c.acked << " " << c.position << " " << c.size << " " << c.word;
}

}  // namespace

// A name with double quotes in it reaches a peer whole: read back by the
// offer parser it is the same name with the quotes made safe, not the piece
// between them.
TEST(DccOfferWriter, NamesWithQuotesReadBackWhole)
{
    const struct {
        const char* file;
        bool underscores;
        const char* read_back;
    } cases[] = {
        {"it's \"q\".txt", true, "it's__q_.txt"},
        {"it's \"q\".txt", false, "it's _q_.txt"},
        {"\"quoted\"", true, "_quoted_"},
        {"a\"b", false, "a_b"},
        {"a\" b", false, "a_ b"},
    };
    for (const auto& c : cases) {
        const std::string text = dcc_send_offer_text(dcc_offer_name(c.file, c.underscores), 2130706433u, 5000, 10, 0, false);
        const DccOffer o = dcc_parse_offer(text);
        EXPECT_EQ(o.fault, kDccOfferOk) << text;
        EXPECT_EQ(o.file, c.read_back) << text;
        EXPECT_EQ(o.port, 5000) << text;
        EXPECT_EQ(o.size, 10) << text;
    }
}
