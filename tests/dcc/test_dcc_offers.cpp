// What the transfers decide about what peers offer and ask: a file offer by
// the receive mode, the trusted list and the file-type filter; a file that
// already exists (resume with its margin, overwrite, refuse); RESUME, ACCEPT
// and a passive reply paired with their send or get by nick, port and token;
// the file server's per-peer and total limits; the DCC server's switches.
#include "dcc_status_fixture.h"
#include "script/popups.h"
#include "server_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_dialogs_trusted.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_offers.h"
#include "dcc/dcc_server.h"
#include "dcc/download_folders.h"
#include "display/second_tick.h"
#include "irc/link/bind_address.h"
#include "irc/lists/ignore_list.h"
#include "modal_answer.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"

namespace fs = std::filesystem;

namespace {

// ---- The pending walk's choice ----

TEST(DccOfferChoice, ByModeTrustAndTheQuestionForUntrustedSenders)
{
    struct Case {
        int mode;
        bool trust_on, trusted, ask_untrusted;
        int choice;
    } cases[] = {
        // Asking asks everyone, trusted or not.
        {0, false, false, false, kDccChoiceAsk},
        {0, true, false, false, kDccChoiceAsk},
        {0, true, true, false, kDccChoiceAsk},
        // Accepting: everyone while the trusted check is off ...
        {1, false, false, false, kDccChoiceAccept},
        {1, false, false, true, kDccChoiceAccept},
        // ... a trusted sender is accepted, never asked about ...
        {1, true, true, false, kDccChoiceAccept},
        {1, true, true, true, kDccChoiceAccept},
        // ... an untrusted one dropped, or asked about when that is on.
        {1, true, false, false, kDccChoiceRefuse},
        {1, true, false, true, kDccChoiceAsk},
        // Ignoring, and any other mode, drops every offer.
        {2, false, false, false, kDccChoiceRefuse},
        {2, true, true, true, kDccChoiceRefuse},
        {3, false, true, true, kDccChoiceRefuse},
        {-1, false, false, true, kDccChoiceRefuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " trust " + std::to_string(c.trust_on) + " trusted " +
                     std::to_string(c.trusted) + " ask " + std::to_string(c.ask_untrusted));
        EXPECT_EQ(dccget_offer_choice(c.mode, c.trust_on, c.trusted, c.ask_untrusted), c.choice);
    }
}

// ---- A file that exists ----

class DccExistingFile : public ::testing::Test {
protected:
    TempSettingsDir dir{"kest_dccexist_"};
    std::string path;
    void SetUp() override
    {
        ASSERT_TRUE(dir.made());
        path = dir.path() + "f.bin";
    }
    // A local file of that many bytes (sparse, so big ones cost nothing).
    void local(std::int64_t bytes)
    {
        fs::remove_all(path);
        if (bytes == -2) {
            fs::create_directory(path);
        } else if (bytes >= 0) {
            std::ofstream(path, std::ios::binary).put('x');
            fs::resize_file(path, static_cast<std::uintmax_t>(bytes));
        }
    }
};

TEST_F(DccExistingFile, ResumeKeepsAMarginOverwriteAndRefuseDoNot)
{
    constexpr std::int64_t kNone = -1, kFolder = -2;
    enum { kAsk = 0, kResume = 1, kOverwrite = 2, kRefuse = 3 };
    struct Case {
        std::int64_t local;  // bytes on disk; kNone no file, kFolder a folder in its place
        std::int64_t offered;
        int choice;
        std::int64_t answer;
    } cases[] = {
        // No file: written anew, whatever the choice.
        {kNone, 200000, kResume, 0},
        {kNone, 200000, kRefuse, 0},
        {kNone, -1, kAsk, 0},
        // A folder of that name is never written.
        {kFolder, 200000, kOverwrite, -1},
        // Resume: the last 8192 bytes come again.
        {100000, 200000, kResume, 100000 - 8192},
        {100000, 100000, kResume, 100000 - 8192},
        {100000, -1, kResume, 100000 - 8192},
        {8193, 200000, kResume, 1},
        {8192, 200000, kResume, 0},
        {8191, 200000, kResume, 0},
        {5000, 200000, kResume, 0},
        {0, 200000, kResume, 0},
        {5000000000LL, 6000000000LL, kResume, 5000000000LL - 8192},
        // A local file larger than the offer cannot be resumed.
        {100001, 100000, kResume, -1},
        // Overwrite starts at 0, even over a larger file.
        {100000, 200000, kOverwrite, 0},
        {100001, 100000, kOverwrite, 0},
        {kFolder, 200000, kResume, -1},
        // Refuse, ask, and a choice out of range.
        {100000, 200000, kRefuse, -1},
        {100000, 200000, kAsk, -2},
        {100001, 100000, kAsk, -2},
        {100000, 200000, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("local " + std::to_string(c.local) + " offered " + std::to_string(c.offered) + " choice " +
                     std::to_string(c.choice));
        local(c.local);
        EXPECT_EQ(dccget_existing_choice(path, c.offered, c.choice), c.answer);
        EXPECT_EQ(dccget_existing_choice(path, c.offered, c.choice), c.answer) << "asked twice";
    }
}

TEST_F(DccExistingFile, TheFileIsEmptiedForANewStartAndCutAtAResumePosition)
{
    struct Case {
        std::int64_t resume;
        std::string left;  // what the file holds once opened
    } cases[] = {
        {0, ""},
        {-1, ""},
        {4, "0123"},
        {1, "0"},
        {15, "0123456789abcde"},
        {16, "0123456789abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resume);
        spit(path, "0123456789abcdef");
        const int fd = dccget_open_file(path, c.resume);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(slurp(path), c.left);
    }
    // A file that is not there is made; a link is never followed; a folder
    // that is not there gives no file.
    fs::remove(path);
    int fd = dccget_open_file(path, 0);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(path));
    spit(dir.path() + "target", "keep");
    fs::create_symlink(dir.path() + "target", dir.path() + "link");
    EXPECT_EQ(dccget_open_file(dir.path() + "link", 0), -1);
    EXPECT_EQ(slurp(dir.path() + "target"), "keep");
    EXPECT_EQ(dccget_open_file(dir.path() + "missing/f.bin", 0), -1);
}

// A named pipe, a folder or a device where a get writes or a send reads:
// refused at once (opening a pipe nobody reads would wait for ever), and
// asked twice the answer is the same. A plain file still opens.
TEST_F(DccExistingFile, APipeAFolderOrADeviceInTheFilesPlaceIsRefusedWithoutWaiting)
{
    const std::string pipe = dir.path() + "pipe.bin";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir.path() + "folder.bin");
    for (const std::string& p : {pipe, dir.path() + "folder.bin", std::string("/dev/null")}) {
        SCOPED_TRACE(p);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(dccget_open_file(p, 0), -1);
            EXPECT_EQ(dccget_open_file(p, 4), -1);
            EXPECT_EQ(dccsend_open_file(p), -1);
        }
    }
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    spit(path, "0123456789");
    const int fd = dccsend_open_file(path);
    ASSERT_GE(fd, 0);
    char buf[16];
    EXPECT_EQ(::read(fd, buf, sizeof buf), 10);
    ::close(fd);
    EXPECT_EQ(dccsend_open_file(dir.path() + "missing.bin"), -1);
}

// ---- Offers from the server ----

class DccOffersTest : public DccStatusTest {
protected:
    std::string dl;
    void SetUp() override
    {
        DccStatusTest::SetUp();
        dcc_ext_rules_load();
        dl = dccget_default_folder();
        ini_write("warn", "filetype", "off", main_ini_path);
        strlist_free(&dcc_trusted_list);
        strlist_free(&main_settings.dcc_ignore_types);
        strlist_free(&main_settings.dcc_accept_types);
    }
    void TearDown() override
    {
        strlist_free(&dcc_trusted_list);
        strlist_free(&main_settings.dcc_ignore_types);
        strlist_free(&main_settings.dcc_accept_types);
        opt_set(OPT_DCC_TRUST, 0);
        opt_set(OPT_DCC_ASK_UNTRUSTED, 0);
        opt_set(OPT_DCC_FILTER_MODE, 0);
        opt_set(OPT_DCC_SEND_REQUESTS, 0);
        opt_set(OPT_DCC_FILE_EXISTS, 0);
        DccStatusTest::TearDown();
    }
    static void trust(const std::vector<std::string>& entries)
    {
        strlist_free(&dcc_trusted_list);
        for (const std::string& e : entries)
            dcc_trusted_list = strlist_append(dcc_trusted_list, std::string_view(e), 0);
    }
    static void types(StringNode*& list, const std::vector<std::string>& masks)
    {
        strlist_free(&list);
        for (const std::string& m : masks)
            list = strlist_append(list, std::string_view(m), 0);
    }
    // A ctcp event that hears, as $filename, the path each file offer
    // would be received at, and stops the offer there.
    static inline std::vector<std::string> offer_paths;
    void hear_offer_paths()
    {
        offer_paths.clear();
        event_startup_hold = 0;
        opt_set(OPT_REMOTE_EVENTS, 1);
        event_switches_follow_options();
        script_register_command("offerpath", [](CommandCall& call) {
            offer_paths.emplace_back(call.rest());
            return 1;
        });
        remote_files_free_all();
        const std::string script = settings.path() + "offers.kst";
        std::ofstream(script) << "on *:CTCP:DCC *:*:{ offerpath < $+ $filename $+ > | halt }\n";
        ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    }
    // The send transfer a test sets up by hand, waiting for its peer.
    DccTransfer* waiting_send(const std::string& nick, const std::string& file, int port, int token)
    {
        DccTransfer* t = open_transfer(kDccSend, nick, file, 100000);
        if (t) {
            t->state = kDccWaiting;
            t->port = static_cast<std::uint16_t>(port);
            t->token = token;
        }
        return t;
    }
};

TEST(DccSenderTrust, TheSenderIsMatchedAsAMaskFilledToItsThreeParts)
{
    struct Case {
        bool trust_on;
        std::vector<std::string> list;
        std::string nick, user_host;
        int trusted;
    } cases[] = {
        {true, {"*!*@h.example"}, "amy", "a@h.example", 1},
        {true, {"*!*@h.example"}, "amy", "a@other.example", 0},
        {true, {"*@h.example"}, "amy", "a@h.example", 1},
        {true, {"*@h.example"}, "amy", "a@other.example", 0},
        {true, {"AMY!*@*"}, "amy", "", 1},          // no address: the nick alone
        {true, {"*!*@h.example"}, "amy", "", 0},
        {true, {"*!a@*"}, "amy", "a@h.example", 1},
        {true, {"*!b@*"}, "amy", "a@h.example", 0},
        {true, {}, "amy", "a@h.example", 0},
        // The check off trusts nobody, whatever the list holds.
        {false, {"*!*@*"}, "amy", "a@h.example", 0},
    };
    const int saved = opt(OPT_DCC_TRUST);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick + "!" + c.user_host + (c.list.empty() ? std::string(" (none)") : " " + c.list[0]));
        opt_set(OPT_DCC_TRUST, c.trust_on ? 1 : 0);
        strlist_free(&dcc_trusted_list);
        for (const std::string& e : c.list)
            dcc_trusted_list = strlist_append(dcc_trusted_list, std::string_view(e), 0);
        EXPECT_EQ(dcc_sender_trusted(c.nick, c.user_host), c.trusted);
    }
    strlist_free(&dcc_trusted_list);
    opt_set(OPT_DCC_TRUST, saved);
}

// The file-type filter refuses an offer before it waits, except from a
// trusted sender; the receive mode, the trusted list and the question for
// untrusted senders then accept, ask or drop it.
TEST_F(DccOffersTest, AnOfferIsAcceptedAskedAboutOrDroppedAsTheSettingsSay)
{
    enum Outcome { kAccepted, kAsked, kDropped, kFiltered };
    struct Case {
        const char* what;
        int mode;
        bool trust_on;
        bool trusted;  // the sender is on the list
        bool ask_untrusted;
        int filter;  // 0 off, 1 accept only *.txt, 2 ignore *.exe
        const char* file;
        Outcome outcome;
    } cases[] = {
        {"ask", 0, false, false, false, 0, "a.exe", kAsked},
        {"accept", 1, false, false, false, 0, "a.exe", kAccepted},
        {"accept, trusted", 1, true, true, false, 0, "a.txt", kAccepted},
        {"accept, untrusted", 1, true, false, false, 0, "a.txt", kDropped},
        {"accept, untrusted asked", 1, true, false, true, 0, "a.txt", kAsked},
        {"ignored types", 0, false, false, false, 2, "a.exe", kFiltered},
        {"ignored types, other file", 0, false, false, false, 2, "a.txt", kAsked},
        {"ignored types, upper case", 1, false, false, false, 2, "A.EXE", kFiltered},
        {"listed types only", 1, false, false, false, 1, "a.exe", kFiltered},
        {"listed types only, listed", 1, false, false, false, 1, "a.txt", kAccepted},
        {"ignored types, trusted", 1, true, true, false, 2, "a.exe", kAccepted},
        {"ignored types, trusted, asking", 0, true, true, false, 2, "a.exe", kAsked},
        {"listed types only, trusted", 1, true, true, false, 1, "a.exe", kAccepted},
        {"ignored types, trusted but the check off", 1, false, true, false, 2, "a.exe", kFiltered},
        {"ignored types, untrusted", 1, true, false, true, 2, "a.exe", kFiltered},
    };
    int asked = 0;
    Answer ask(kDccAcceptDialogName, [&](QDialog* d) {
        ++asked;
        d->reject();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        asked = 0;
        opt_set(OPT_DCC_SEND_REQUESTS, c.mode);
        opt_set(OPT_DCC_TRUST, c.trust_on ? 1 : 0);
        opt_set(OPT_DCC_ASK_UNTRUSTED, c.ask_untrusted ? 1 : 0);
        opt_set(OPT_DCC_FILTER_MODE, c.filter);
        types(main_settings.dcc_accept_types, {"*.txt"});
        types(main_settings.dcc_ignore_types, {"*.exe"});
        trust(c.trusted ? std::vector<std::string>{"*!*@friend.example"} : std::vector<std::string>{});
        const int before = dccget_pending_count();
        irc_dispatch_line(":amy!a@friend.example PRIVMSG me :\x01" "DCC SEND " + std::string(c.file) +
                              " 2130706433 " + std::to_string(free_port()) + " 5\x01",
                          conn);
        const std::string refusal = text_fill_id(1612, {"amy", c.file});
        EXPECT_EQ(dccget_pending_count(), before + (c.outcome == kFiltered ? 0 : 1));
        EXPECT_EQ(was_shown(refusal), c.outcome == kFiltered);
        const std::string window = std::string("Get amy ") + c.file;
        for (int i = 0; i < 400 && dccget_pending_count() > before; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(dccget_pending_count(), before);
        EXPECT_EQ(window_named(window), c.outcome == kAccepted);
        EXPECT_EQ(asked, c.outcome == kAsked ? 1 : 0);
    }
}

// The ctcp event of a file offer sees, as $filename, the path the file
// would be received at, whenever the offer names a file: also when the
// address or the port is missing or unusable (the offer is refused after
// the event). An offer that names no file has no path.
TEST_F(DccOffersTest, TheCtcpEventOfAFileOfferSeesItsTargetPath)
{
    std::vector<std::string>& heard = offer_paths;
    ASSERT_NO_FATAL_FAILURE(hear_offer_paths());
    struct Case {
        std::string offer;
        std::string path;  // empty: no receive path
    } const cases[] = {
        {"DCC SEND rapor.txt 2130706433 5000 10", dl + "rapor.txt"},
        {"DCC SEND rapor.txt 2130706433", dl + "rapor.txt"},
        {"DCC SEND rapor.txt", dl + "rapor.txt"},
        {"DCC TSEND \"yıl sonu.txt\" 2130706433", dl + "yıl sonu.txt"},
        {"DCC SEND ../../gizli.txt 2130706433", dl + "gizli.txt"},
        {"DCC SEND a 2130706433 0", dl + "a"},
        {"DCC SEND \"açık.txt 2130706433 5000", ""},
        {"DCC SEND ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer);
        heard.clear();
        irc_dispatch_line(":amy!a@h.example PRIVMSG me :\x01" + c.offer + "\x01", conn);
        ASSERT_EQ(heard.size(), 1u);
        if (c.path.empty())
            EXPECT_EQ(heard[0].find(dl), std::string::npos) << heard[0];
        else
            EXPECT_EQ(heard[0], "<" + c.path + ">");
    }
    remote_files_free_all();
}

// An old client offers a file named in its legacy code page (Latin-5): the
// name is read as the sender's text reads in their query window, else in
// the status window, so the file is saved and shown under those letters.
// It was saved with a stand-in sign over each such byte, the letters lost.
TEST_F(DccOffersTest, AFileNamedInALegacyCodePageIsSavedUnderTheLettersTheWindowShows)
{
    std::vector<std::string>& heard = offer_paths;
    ASSERT_NO_FATAL_FAILURE(hear_offer_paths());
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_NE(status, nullptr);
    WindowOpenRequest req;
    req.name = "amy";
    req.type = kWinQuery;
    req.subtype = kQueryPrivate;
    req.conn = conn;
    WindowRecord* query = nullptr;
    struct Case {
        const char* what;
        int status_charset;
        int query_charset;  // -1: no query window yet (the cases that open it come last)
        std::string offer;
        std::string file;
    } const cases[] = {
        {"default set", 1, -1, "DCC SEND \"\xfe" "eker \xc5.txt\" 2130706433 5000 10", "\xc3\xbe" "eker \xc3\x85.txt"},
        {"status set to Turkish", 162, -1, "DCC SEND \xfe" "eker.txt 2130706433 5000 10", "\xc5\x9f" "eker.txt"},
        {"letters among the bytes", 162, -1, "DCC SEND \xc3\xa7\xfd.txt 2130706433 5000 10", "\xc3\xa7\xc4\xb1.txt"},
        {"UTF-8 as it is", 162, -1, "DCC SEND \xc3\xa7" "ay.txt 2130706433 5000 10", "\xc3\xa7" "ay.txt"},
        {"a path in the name still goes", 162, -1, "DCC SEND ../\xfe.txt 2130706433 5000 10", "\xc5\x9f.txt"},
        {"a long name stays within a file name's bytes", 1, -1,
         "DCC SEND " + std::string(250, '\xfe') + ".txt 2130706433 5000 10", [] {
             std::string s;
             for (int i = 0; i < 125; ++i)
                 s += "\xc3\xbe";
             return s + ".txt";
         }()},
        {"the query's set first", 1, 162, "DCC SEND \xfe" "eker.txt 2130706433 5000 10", "\xc5\x9f" "eker.txt"},
        {"the query's set, not the status window's", 162, 1, "DCC SEND \xfe" "eker.txt 2130706433 5000 10", "\xc3\xbe" "eker.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status->font_charset = c.status_charset;
        if (c.query_charset >= 0 && !query) {
            QWidget* hwnd = win_open(req);
            query = hwnd ? win_record_of(hwnd) : nullptr;
            ASSERT_NE(query, nullptr);
        }
        if (query)
            query->font_charset = c.query_charset;
        for (int again = 0; again < 2; ++again) {
            heard.clear();
            irc_dispatch_line(":amy!a@h.example PRIVMSG me :\x01" + c.offer + "\x01", conn);
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0], "<" + dl + c.file + ">");
        }
    }
    remote_files_free_all();
    // Taken without asking, the transfer is named so too.
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    query->font_charset = 162;
    const int before = dccget_pending_count();
    irc_dispatch_line(":amy!a@h.example PRIVMSG me :\x01" "DCC SEND \xfe" "eker.txt 2130706433 " +
                          std::to_string(free_port()) + " 5\x01",
                      conn);
    for (int i = 0; i < 400 && dccget_pending_count() > before; ++i)
        QTest::qWait(5);
    test_drain_events();
    EXPECT_TRUE(window_named("Get amy \xc5\x9f" "eker.txt"));
}

// An offer of a file named remote.ini, in any case, is refused even when
// offers are accepted without asking, and a file of that name already in
// the download folder keeps what it held; a file of another name goes on.
TEST_F(DccOffersTest, AFileNamedLikeTheScriptsFileIsNeverWritten)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 2);
    fs::create_directories(dl);
    spit(dl + "remote.ini", "kept");
    const struct {
        const char* file;
        bool refused;
    } cases[] = {{"remote.ini", true}, {"REMOTE.INI", true}, {"Remote.Ini", true}, {"remote.ini.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fresh_conn();
        shown.clear();
        irc_dispatch_line(":amy!a@friend.example PRIVMSG me :\x01" "DCC SEND " + std::string(c.file) +
                              " 2130706433 " + std::to_string(free_port()) + " 5\x01",
                          conn);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(window_named(std::string("Get amy ") + c.file), !c.refused);
        bool told = false;
        for (const std::string& line : shown)
            told |= line.rfind("* DCC Get: ", 0) == 0 && line.find(c.file) != std::string::npos &&
                    line.find("yüklü bir script ya da ayar dosyası") != std::string::npos;
        EXPECT_EQ(told, c.refused);
    }
    EXPECT_EQ(slurp(dl + "remote.ini"), "kept");
}

// A loaded popup file is a script file too: an offer of a file that would
// write over it is refused, even taken without asking with "overwrite"
// chosen, and the menus keep what they held. Once unloaded, the same name
// is a file like any other.
TEST_F(DccOffersTest, AFileThatWouldWriteOverALoadedPopupFileIsRefused)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 2);
    fs::create_directories(dl);
    spit(dl + "menüler.ini", "[lpopup]\nn0=Selam:/echo selam\n");
    ASSERT_TRUE(popup_file_load(dl + "menüler.ini", kPopupFileStatus));
    for (bool loaded : {true, true, false}) {
        SCOPED_TRACE(loaded);
        if (!loaded)
            popup_files_free();
        fresh_conn();
        shown.clear();
        irc_dispatch_line(":amy!a@friend.example PRIVMSG me :\x01" "DCC SEND menüler.ini 2130706433 " +
                              std::to_string(free_port()) + " 5\x01",
                          conn);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(window_named("Get amy menüler.ini"), !loaded);
        bool told = false;
        for (const std::string& line : shown)
            told |= line.find("menüler.ini") != std::string::npos &&
                    line.find("yüklü bir script ya da ayar dosyası") != std::string::npos;
        EXPECT_EQ(told, loaded);
        if (loaded) {
            EXPECT_EQ(slurp(dl + "menüler.ini"), "[lpopup]\nn0=Selam:/echo selam\n");
        }
    }
    popup_files_free();
}

// Offers taken without asking, with "resume" chosen for files that exist:
// a local file larger than the offer cannot be resumed, so the offer is
// refused with nobody asked and the file left as it was; a smaller one is
// resumed.
TEST_F(DccOffersTest, AnAutomaticResumeOfALargerLocalFileRefusesWithoutAsking)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 1);
    fs::create_directories(dl);
    int asked = 0;
    Answer exists(kDccExistsDialogName, [&](QDialog* d) {
        ++asked;
        d->reject();
    });
    Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
        ++asked;
        d->reject();
    });
    const struct {
        const char* file;
        std::size_t local;
        bool taken;
    } cases[] = {{"big.bin", 20000, false}, {"small.bin", 9000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fresh_conn();
        shown.clear();
        spit(dl + c.file, std::string(c.local, 'k'));
        irc_dispatch_line(":amy!a@friend.example PRIVMSG me :\x01" "DCC SEND " + std::string(c.file) +
                              " 2130706433 " + std::to_string(free_port()) + " 10000\x01",
                          conn);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(dccget_pending_count(), 0);
        EXPECT_EQ(window_named(std::string("Get amy ") + c.file), c.taken);
        EXPECT_EQ(was_shown(text_fill_id(1608, {"amy"})), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(slurp(dl + c.file), std::string(c.local, 'k'));
        }
    }
    EXPECT_EQ(asked, 0);
}

// RESUME finds its send by nick, port and token, never by name; ACCEPT finds
// its get by nick, port, token and the position it asked for; a passive
// offer's reply finds its send by nick and token.
TEST_F(DccOffersTest, ResumeFindsItsSendByNickPortAndToken)
{
    struct Case {
        const char* what;
        std::string line;  // what amy sends
        bool answered;
        std::int64_t resume;
    } cases[] = {
        {"port", "DCC RESUME \"f.bin\" 5000 4000", true, 4000},
        {"another name", "DCC RESUME \"other.bin\" 5000 4000", true, 4000},
        {"past the size", "DCC RESUME \"f.bin\" 5000 250000", true, 100000},
        {"another port", "DCC RESUME \"f.bin\" 5001 4000", false, 0},
        {"a token the send has not", "DCC RESUME \"f.bin\" 5000 4000 7", false, 0},
        {"negative position", "DCC RESUME \"f.bin\" 5000 -4", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        DccTransfer* t = waiting_send("amy", "f.bin", 5000, 0);
        ASSERT_TRUE(t);
        // Another nick's send on the same port is never taken.
        DccTransfer* other = waiting_send("bob", "f.bin", 5000, 0);
        ASSERT_TRUE(other);
        wire.clear();
        irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" + c.line + "\x01", conn);
        EXPECT_EQ(t->resume, c.resume);
        EXPECT_EQ(other->resume, 0);
        const std::string all = wire.all();
        EXPECT_EQ(all.find("PRIVMSG amy :\x01" "DCC ACCEPT \"f.bin\" 5000 ") != std::string::npos, c.answered) << all;
        EXPECT_EQ(all.find("PRIVMSG bob"), std::string::npos) << all;
        EXPECT_EQ(was_shown(text_fill_id(1610, {"amy"})), !c.answered);
    }
}

TEST_F(DccOffersTest, APassiveResumeNeedsTheSendsToken)
{
    struct Case {
        int token;  // the send's token
        std::string line;
        bool answered;
    } cases[] = {
        {44, "DCC RESUME \"f.bin\" 0 4000 44", true},
        {44, "DCC RESUME \"f.bin\" 0 4000 45", false},
        {44, "DCC RESUME \"f.bin\" 0 4000", false},
        {44, "DCC RESUME \"f.bin\" 5000 4000 44", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fresh_conn();
        DccTransfer* t = waiting_send("amy", "f.bin", 0, c.token);
        ASSERT_TRUE(t);
        wire.clear();
        irc_dispatch_line(":AMY!a@h PRIVMSG me :\x01" + c.line + "\x01", conn);
        EXPECT_EQ(t->resume, c.answered ? 4000 : 0);
        EXPECT_EQ(wire.all().find("DCC ACCEPT \"f.bin\" 0 4000 44") != std::string::npos, c.answered) << wire.all();
    }
}

// A send that has begun, or one on another connection, takes no RESUME.
TEST_F(DccOffersTest, OnlyAWaitingSendOfTheSameConnectionTakesAResume)
{
    DccTransfer* t = waiting_send("amy", "f.bin", 5000, 0);
    ASSERT_TRUE(t);
    DccOffer offer = dcc_parse_offer("DCC RESUME \"f.bin\" 5000 4000");
    ASSERT_EQ(offer.kind, kDccOfferResume);
    t->state = kDccSending;
    EXPECT_EQ(dccsend_resume(conn, "amy", offer), 0);
    t->state = kDccWaiting;
    Connection* second = conn_new_with_status(conn_list);
    ASSERT_TRUE(second);
    EXPECT_EQ(dccsend_resume(second, "amy", offer), 0);
    EXPECT_EQ(t->resume, 0);
    EXPECT_EQ(dccsend_resume(conn, "Amy", offer), 1);
    EXPECT_EQ(t->resume, 4000);
}

// The port "{p}" in a line is a loopback port nobody serves, so that a
// transfer that takes the line and connects fails at once.
std::string with_port(std::string line, int port)
{
    const std::size_t at = line.find("{p}");
    return at == std::string::npos ? line : line.replace(at, 3, std::to_string(port));
}

TEST_F(DccOffersTest, AcceptFindsItsGetByPortTokenAndPosition)
{
    struct Case {
        const char* what;
        bool passive;
        std::string line;
        bool taken;
    } cases[] = {
        {"port", false, "DCC ACCEPT \"f.bin\" {p} 4000", true},
        {"another name", false, "DCC ACCEPT \"x.bin\" {p} 4000", true},
        {"another port", false, "DCC ACCEPT \"f.bin\" 1 4000", false},
        {"another position", false, "DCC ACCEPT \"f.bin\" {p} 4001", false},
        {"position 0", false, "DCC ACCEPT \"f.bin\" {p} 0", false},
        {"a token the get has not", false, "DCC ACCEPT \"f.bin\" {p} 4000 9", false},
        {"passive", true, "DCC ACCEPT \"f.bin\" 0 4000 9", true},
        {"passive, another token", true, "DCC ACCEPT \"f.bin\" 0 4000 8", false},
        {"passive, a port", true, "DCC ACCEPT \"f.bin\" {p} 4000 9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        const int port = free_port();
        DccTransfer* t = open_transfer(kDccGet, "amy", "f.bin", 100000);
        ASSERT_TRUE(t);
        t->state = kDccResumeAsked;
        t->port = static_cast<std::uint16_t>(c.passive ? 0 : port);
        t->token = c.passive ? 9 : 0;
        t->passive = c.passive;
        t->resume = 4000;
        t->address = "127.0.0.1";
        const DccOffer offer = dcc_parse_offer(with_port(c.line, port));
        ASSERT_EQ(offer.kind, kDccOfferAccept);
        EXPECT_EQ(dccget_take_accept(conn, "bob", offer), 0) << "another nick";
        EXPECT_EQ(t->state, kDccResumeAsked);
        EXPECT_EQ(dccget_take_accept(conn, "Amy", offer), c.taken ? 1 : 0);
        EXPECT_EQ(t->state != kDccResumeAsked, c.taken);
        EXPECT_EQ(dccget_take_accept(conn, "amy", offer), 0) << "taken once";
    }
}

TEST_F(DccOffersTest, APassiveSendTakesTheReplyWithItsToken)
{
    struct Case {
        std::string line;
        bool taken;
    } cases[] = {
        {"DCC SEND f.bin 2130706433 {p} 100000 31", true},
        {"DCC SEND other.bin 2130706433 {p} 100000 31", true},
        {"DCC SEND f.bin 2130706433 {p} 100000 32", false},
        {"DCC SEND f.bin 2130706433 0 100000 31", false},  // the peer asks us to listen too
        {"DCC SEND f.bin 2130706433 {p} 100000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fresh_conn();
        const int port = free_port();
        DccTransfer* t = waiting_send("amy", "f.bin", 0, 31);
        ASSERT_TRUE(t);
        const DccOffer offer = dcc_parse_offer(with_port(c.line, port));
        ASSERT_EQ(offer.kind, kDccOfferSend);
        EXPECT_EQ(dccsend_take_passive_reply(conn, "bob", offer), 0);
        EXPECT_EQ(dccsend_take_passive_reply(conn, "AMY", offer), c.taken ? 1 : 0);
        EXPECT_EQ(t->port, c.taken ? port : 0);
        EXPECT_EQ(dccsend_take_passive_reply(conn, "amy", offer), 0) << "taken once";
    }
}

// Some clients answer a passive offer of a name with blanks without
// quotes: "DCC SEND my file.bin address port size token". The waiting send
// of that nick and token takes it; the same text that answers nothing stays
// a malformed offer, and no get is made of it.
TEST_F(DccOffersTest, APassiveReplyWithBlanksInItsUnquotedNameStartsTheSend)
{
    struct Case {
        const char* what;
        const char* nick;
        std::string line;
        bool taken;
    } cases[] = {
        {"two words", "amy", "DCC SEND my file.bin 2130706433 {p} 100000 31", true},
        {"Turkish words, runs of blanks", "Amy", "DCC SEND çay  şekerli 2.bin 2130706433 {p} 100000 31", true},
        {"another token", "amy", "DCC SEND my file.bin 2130706433 {p} 100000 32", false},
        {"another nick", "bob", "DCC SEND my file.bin 2130706433 {p} 100000 31", false},
        {"no token", "amy", "DCC SEND my file.bin 2130706433 {p} 100000", false},
        {"the peer asks us to listen too", "amy", "DCC SEND my file.bin 2130706433 0 100000 31", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        const int port = free_port();
        DccTransfer* t = waiting_send("amy", "my file.bin", 0, 31);
        ASSERT_TRUE(t);
        irc_dispatch_line(std::string(":") + c.nick + "!a@h.example PRIVMSG me :\x01" + with_port(c.line, port) + "\x01",
                          conn);
        EXPECT_EQ(t->port, c.taken ? port : 0);
        EXPECT_EQ(was_shown(text_fill_id(1609, {c.nick})), !c.taken);
        EXPECT_EQ(dccget_pending_count(), 0);
    }
}

// A peer that changes nick while our offer waits answers under its new
// nick: the passive send takes that reply, and a get waiting for ACCEPT
// takes the ACCEPT, where the reply showed as a new offer of the file to us
// and the ACCEPT was dropped. Whoever takes up the old nick afterwards is not
// the peer; a send to another nick, or one already under way, keeps its nick.
TEST_F(DccOffersTest, AnOfferWaitsForItsPeerUnderTheNickItChangesTo)
{
    fresh_conn();
    const int port = free_port();
    DccTransfer* send = waiting_send("amy", "f.bin", 0, 31);
    DccTransfer* other = waiting_send("bob", "g.bin", 0, 32);
    DccTransfer* running = waiting_send("amy", "h.bin", 5000, 0);
    ASSERT_TRUE(send && other && running);
    running->state = kDccSending;
    DccTransfer* get = open_transfer(kDccGet, "amy", "k.bin", 100000);
    ASSERT_TRUE(get);
    get->state = kDccResumeAsked;
    get->port = 0;
    get->token = 9;
    get->passive = true;
    get->resume = 4000;
    get->address = "127.0.0.1";

    irc_dispatch_line(":amy!a@h.example NICK :Ayşe", conn);
    EXPECT_EQ(send->nick, "Ayşe");
    EXPECT_EQ(get->nick, "Ayşe");
    EXPECT_EQ(other->nick, "bob");
    EXPECT_EQ(running->nick, "amy");
    // Someone else takes the old nick and answers with the token: not ours.
    irc_dispatch_line(":carl!c@x.example NICK :amy", conn);
    EXPECT_EQ(dccsend_take_passive_reply(conn, "amy", dcc_parse_offer(with_port("DCC SEND f.bin 2130706433 {p} 100000 31", port))), 0);
    EXPECT_EQ(send->port, 0);

    irc_dispatch_line(":Ayşe!a@h.example PRIVMSG me :\x01" + with_port("DCC SEND f.bin 2130706433 {p} 100000 31", port) + "\x01", conn);
    EXPECT_EQ(send->port, port);
    irc_dispatch_line(":Ayşe!a@h.example PRIVMSG me :\x01" "DCC ACCEPT \"k.bin\" 0 4000 9\x01", conn);
    EXPECT_NE(get->state, kDccResumeAsked);
}

// A sender on loopback: listens, and once the get connects sends the bytes
// while reading the acknowledgements, and returns the last one read.
class LoopbackSender {
public:
    LoopbackSender()
    {
        lfd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (lfd_ >= 0 && ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(lfd_, 1) == 0 &&
            ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~LoopbackSender()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (lfd_ >= 0)
            ::close(lfd_);
    }
    int port() const { return port_; }
    // Sends `data` and reads acknowledgements until one reaches `total`, the
    // whole file's size. A resumed get acknowledges positions in the file,
    // not counts of the bytes sent here, so the data sent is no measure of
    // when the last acknowledgement has come.
    std::uint64_t send_all(const std::string& data, std::uint64_t total)
    {
        for (int i = 0; i < 2000 && fd_ < 0; ++i) {
            QTest::qWait(2);
            pollfd p{lfd_, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1)
                fd_ = ::accept(lfd_, nullptr, nullptr);
        }
        std::size_t sent = 0;
        std::uint64_t acked = 0;
        for (int i = 0; fd_ >= 0 && i < 4000 && (sent < data.size() || acked < total); ++i) {
            if (sent < data.size()) {
                const ssize_t n = ::send(fd_, data.data() + sent, std::min<std::size_t>(50000, data.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
            }
            QTest::qWait(2);
            unsigned char ack[4];
            pollfd p{fd_, POLLIN, 0};
            while (::poll(&p, 1, 0) == 1 && ::recv(fd_, ack, 4, MSG_DONTWAIT) == 4)
                acked = (std::uint64_t(ack[0]) << 24) | (ack[1] << 16) | (ack[2] << 8) | ack[3];
        }
        return acked;
    }

    // Takes the get's connection and closes it without sending anything.
    bool hang_up()
    {
        for (int i = 0; i < 2000 && fd_ < 0; ++i) {
            QTest::qWait(2);
            pollfd p{lfd_, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1)
                fd_ = ::accept(lfd_, nullptr, nullptr);
        }
        if (fd_ < 0)
            return false;
        ::close(fd_);
        fd_ = -1;
        return true;
    }

private:
    int lfd_ = -1, fd_ = -1, port_ = 0;
};

// An offer accepted without asking, of a file already there: overwritten,
// nothing of the old file's tail is left; resumed, the head stays, the last
// 8192 bytes come again and the file ends where the offer ends.
TEST_F(DccOffersTest, AnExistingFileIsOverwrittenWholeOrResumedBeforeItsEnd)
{
    std::string data(200000, 'k');
    for (std::size_t i = 0; i < data.size(); i += 997)
        data[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* what;
        int choice;
        std::size_t old_size;
        std::int64_t from;  // the position the sender starts at
    } cases[] = {
        {"overwrite a longer file", 2, 300000, 0},
        {"overwrite a shorter file", 2, 1000, 0},
        {"resume", 1, 100000, 100000 - 8192},
        {"resume within the margin", 1, 5000, 0},
    };
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        opt_set(OPT_DCC_FILE_EXISTS, c.choice);
        const std::string old(c.old_size, 'o');
        spit(dl + "peer.bin", old);
        LoopbackSender peer;
        ASSERT_GT(peer.port(), 0);
        wire.clear();
        irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC SEND peer.bin 2130706433 " + std::to_string(peer.port()) +
                              " " + std::to_string(data.size()) + "\x01",
                          conn);
        if (c.from > 0) {
            // The get asks to resume and waits for the sender's ACCEPT.
            const std::string resume =
                "DCC RESUME \"peer.bin\" " + std::to_string(peer.port()) + " " + std::to_string(c.from);
            for (int i = 0; i < 400 && wire.all().find(resume) == std::string::npos; ++i)
                QTest::qWait(5);
            ASSERT_NE(wire.all().find("PRIVMSG amy :\x01" + resume + "\x01"), std::string::npos) << wire.all();
            EXPECT_EQ(slurp(dl + "peer.bin"), old) << "nothing is cut before the sender agrees";
            irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC ACCEPT \"peer.bin\" " + std::to_string(peer.port()) +
                                  " " + std::to_string(c.from) + "\x01",
                              conn);
        }
        EXPECT_EQ(peer.send_all(data.substr(static_cast<std::size_t>(c.from)), data.size()), data.size());
        test_drain_events();
        const std::string got = slurp(dl + "peer.bin");
        EXPECT_EQ(got.size(), data.size());
        EXPECT_EQ(got, old.substr(0, static_cast<std::size_t>(c.from)) + data.substr(static_cast<std::size_t>(c.from)));
    }
    opt_set(OPT_DCC_FILE_EXISTS, 0);
}

// A sender that connects and closes without sending a byte leaves a file
// that was already there as it was, whether it was to be resumed (the last
// 8192 bytes are cut only when data comes again) or overwritten. An offer
// without a size ends as received at such a close, and then the old file
// is replaced by the empty one.
TEST_F(DccOffersTest, ASenderThatSendsNothingLeavesTheExistingFileWhole)
{
    const std::string old = std::string(100000, 'o') + std::string(100000, 'p');
    struct Case {
        const char* what;
        int choice;
        const char* size;  // the offer's size word, empty for none
        std::int64_t from;
        bool received;
    } cases[] = {
        {"resume a whole file", 1, "200000", 200000 - 8192, false},
        {"resume a part", 1, "300000", 200000 - 8192, false},
        {"overwrite", 2, "200000", 0, false},
        {"overwrite, no size", 2, "", 0, true},
    };
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        shown.clear();
        opt_set(OPT_DCC_FILE_EXISTS, c.choice);
        spit(dl + "kept.bin", old);
        LoopbackSender peer;
        ASSERT_GT(peer.port(), 0);
        wire.clear();
        irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC SEND kept.bin 2130706433 " + std::to_string(peer.port()) +
                              (*c.size ? " " : "") + c.size + "\x01",
                          conn);
        if (c.from > 0) {
            const std::string resume =
                "DCC RESUME \"kept.bin\" " + std::to_string(peer.port()) + " " + std::to_string(c.from);
            for (int i = 0; i < 400 && wire.all().find(resume) == std::string::npos; ++i)
                QTest::qWait(5);
            ASSERT_NE(wire.all().find(resume), std::string::npos) << wire.all();
            irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC ACCEPT \"kept.bin\" " + std::to_string(peer.port()) +
                                  " " + std::to_string(c.from) + "\x01",
                              conn);
        }
        ASSERT_TRUE(peer.hang_up());
        const std::string line = text_fill_id(c.received ? 2923 : 2920, {"kept.bin", "amy"});
        auto ended = [&] {
            return std::any_of(shown.begin(), shown.end(), [&](const std::string& s) { return s.starts_with(line); });
        };
        for (int i = 0; i < 400 && !ended(); ++i)
            QTest::qWait(5);
        EXPECT_TRUE(ended());
        EXPECT_EQ(slurp(dl + "kept.bin"), c.received ? std::string() : old);
    }
    opt_set(OPT_DCC_FILE_EXISTS, 0);
}

// A second offer of a file that a get is still receiving into the same
// place is refused, whatever the choice for existing files says: it would
// empty the file under the running get, and both would write into it.
TEST_F(DccOffersTest, AFileStillBeingReceivedIsNotTakenByASecondOffer)
{
    std::string data(200000, 'k');
    for (std::size_t i = 0; i < data.size(); i += 991)
        data[i] = static_cast<char>('a' + i % 26);
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    fs::create_directories(dl);
    for (int choice : {2, 1}) {
        SCOPED_TRACE(choice);
        fresh_conn();
        shown.clear();
        opt_set(OPT_DCC_FILE_EXISTS, choice);
        const std::string name = "twice" + std::to_string(choice) + ".bin";
        LoopbackSender first, second;
        ASSERT_GT(first.port(), 0);
        irc_dispatch_line(":amy!a@h PRIVMSG me :\x01" "DCC SEND " + name + " 2130706433 " +
                              std::to_string(first.port()) + " " + std::to_string(data.size()) + "\x01",
                          conn);
        ASSERT_EQ(first.send_all(data.substr(0, 100000), 100000), 100000u);
        irc_dispatch_line(":bob!b@h PRIVMSG me :\x01" "DCC SEND " + name + " 2130706433 " +
                              std::to_string(second.port()) + " 90000\x01",
                          conn);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(dccget_pending_count(), 0);
        EXPECT_FALSE(window_named("Get bob " + name));
        EXPECT_TRUE(was_shown(text_fill_id(1608, {"bob"})));
        const std::string kept = slurp(dl + name);
        EXPECT_TRUE(kept == data.substr(0, 100000)) << "the running get's bytes stay; size " << kept.size();
        EXPECT_EQ(first.send_all(data.substr(100000), data.size()), data.size());
        test_drain_events();
        const std::string got = slurp(dl + name);
        EXPECT_TRUE(got == data) << "size " << got.size();
    }
    opt_set(OPT_DCC_FILE_EXISTS, 0);
}

// The socket events find their transfer by its data or its listening
// socket; a socket of none, or none at all, finds nothing.
TEST_F(DccOffersTest, ATransferIsFoundByItsDataOrListeningSocket)
{
    DccTransfer* a = open_transfer(kDccSend, "amy", "a.bin", 10);
    DccTransfer* b = open_transfer(kDccGet, "bob", "b.bin", 10);
    ASSERT_TRUE(a && b);
    a->socket = 501;
    b->listen_socket = 502;
    EXPECT_EQ(dcc_transfer_by_socket(501), a);
    EXPECT_EQ(dcc_transfer_by_socket(502), b);
    EXPECT_EQ(dcc_transfer_by_socket(503), nullptr);
    EXPECT_EQ(dcc_transfer_by_socket(-1), nullptr);
    a->socket = b->listen_socket = -1;
}

// ---- The file server's limits ----

TEST_F(DccOffersTest, AFileServerPeerGetsUpToItsLimitWithinTheSendLimit)
{
    const std::string unknown = text_load_string(5001);
    struct Send {
        const char* nick;
        std::string address;
        int state;
        bool automatic;
    };
    struct Case {
        const char* what;
        std::vector<Send> sends;
        int get_limit;
        int send_limit;
        int refusal;
    } cases[] = {
        {"none", {}, 1, 20, 0},
        {"one of two", {{"amy", "10.0.0.5", kDccSending, true}}, 2, 20, 0},
        {"two of two", {{"amy", "10.0.0.5", kDccSending, true}, {"amy", "10.0.0.5", kDccWaiting, true}}, 2, 20, 2605},
        {"one of one", {{"amy", "10.0.0.5", kDccWaiting, true}}, 1, 20, 2605},
        // Matched by address, or by nick while the address is not known.
        {"same address, another nick", {{"zed", "10.0.0.5", kDccSending, true}}, 1, 20, 2605},
        {"same nick, no address yet", {{"AMY", unknown, kDccWaiting, true}}, 1, 20, 2605},
        {"same nick, another address", {{"amy", "10.0.0.6", kDccSending, true}}, 1, 20, 0},
        // Ended sends do not count.
        {"done", {{"amy", "10.0.0.5", kDccDone, true}}, 1, 20, 0},
        {"closed", {{"amy", "10.0.0.5", kDccClosed, true}}, 1, 20, 0},
        {"timed out", {{"amy", "10.0.0.5", kDccTimedOut, true}}, 1, 20, 0},
        // The automatic sends to everyone against the send limit.
        {"send limit reached", {{"bob", "10.0.0.7", kDccSending, true}, {"cy", "10.0.0.8", kDccWaiting, true}}, 5, 2,
         2606},
        {"below the send limit", {{"bob", "10.0.0.7", kDccSending, true}}, 5, 2, 0},
        {"sends by the user are not counted", {{"bob", "10.0.0.7", kDccSending, false}, {"cy", "10.0.0.8", kDccSending, false}},
         5, 2, 0},
        {"no send limit", {{"bob", "10.0.0.7", kDccSending, true}, {"cy", "10.0.0.8", kDccSending, true}}, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_conn();
        opt_set(OPT_DCC_MAX_SENDS, c.send_limit);
        int n = 0;
        for (const Send& s : c.sends) {
            DccTransfer* t = open_transfer(kDccSend, s.nick, "f" + std::to_string(++n) + ".bin", 10);
            ASSERT_TRUE(t);
            t->address = s.address;
            t->state = s.state;
            t->automatic = s.automatic;
        }
        EXPECT_EQ(dccchat_fserve_refusal("amy", "10.0.0.5", c.get_limit), c.refusal);
        EXPECT_EQ(dccsend_limit_reached(), c.refusal == 2606 ? 1 : 0);
    }
    opt_set(OPT_DCC_MAX_SENDS, 20);
}

// ---- The DCC server ----

// Each request kind has its own switch: off, the request is refused; the
// other switches leave it alone.
TEST_F(DccOffersTest, TheDccServerServesEachKindByItsOwnSwitch)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 2);  // each case's file is written anew
    struct Case {
        const char* request;
        int sends, chats, fserve;
        const char* answer;
    } cases[] = {
        {"100 caller", 1, 1, 1, "101 me"},
        {"100 caller", 1, 0, 1, "150 unavailable"},
        {"100 caller", 0, 1, 0, "101 me"},
        {"110 caller", 1, 1, 1, "111 me"},
        {"110 caller", 1, 1, 0, "150 unavailable"},
        {"110 caller", 0, 0, 1, "111 me"},
        {"120 caller 5 file.txt", 1, 1, 1, "121 me"},
        {"120 caller 5 file.txt", 0, 1, 1, "150 unavailable"},
        {"120 caller 5 file.txt", 1, 0, 0, "121 me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " switches " + std::to_string(c.sends) + std::to_string(c.chats) +
                     std::to_string(c.fserve));
        fresh_conn();
        dccserver_settings.sends = c.sends;
        dccserver_settings.chats = c.chats;
        dccserver_settings.fserve = c.fserve;
        dccserver_settings.port = free_port();
        ASSERT_GT(dccserver_settings.port, 0);
        ASSERT_EQ(dccserver_start(), 1);
        ServerCaller caller(dccserver_settings.port);
        ASSERT_TRUE(caller.ok());
        ASSERT_TRUE(caller.send(std::string(c.request) + "\n"));
        const std::string answer = caller.answer();
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        dccserver_stop(0);
    }
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
}

// The DCC server holds one caller at a time: a caller silent for fifteen
// seconds is dropped, a second caller drops the first and is served next,
// and a request that comes in pieces is refused. One address gets at most
// four chats and one file server.
TEST_F(DccOffersTest, TheDccServerHoldsOneCallerAndLimitsEachAddress)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    fresh_conn();
    dccserver_settings.sends = dccserver_settings.chats = dccserver_settings.fserve = 1;
    dccserver_settings.port = free_port();
    ASSERT_GT(dccserver_settings.port, 0);
    ASSERT_EQ(dccserver_start(), 1);
    // The program has taken as many callers as the status window says.
    const std::string request = text_fill_id(4001, {"127.0.0.1"});
    auto taken = [&](int n) {
        for (int i = 0; i < 4000; ++i) {
            test_drain_events();
            if (std::count(shown.begin(), shown.end(), request) >= n)
                return true;
            QTest::qWait(5);
        }
        return false;
    };
    std::vector<std::unique_ptr<ServerCaller>> kept;
    auto call = [&](int port) {
        kept.push_back(std::make_unique<ServerCaller>(port));
        return kept.back().get();
    };
    const int port = dccserver_settings.port;

    ServerCaller* silent = call(port);
    ASSERT_TRUE(silent->ok());
    ASSERT_TRUE(taken(1));
    for (int i = 0; i < 14; ++i)
        tick_second.fire();
    EXPECT_TRUE(silent->open_and_silent()) << "fourteen seconds are not enough";
    tick_second.fire();
    EXPECT_TRUE(silent->closed_silently());

    ServerCaller* first = call(port);
    ASSERT_TRUE(taken(2));
    ServerCaller* second = call(port);
    EXPECT_TRUE(first->closed_silently()) << "the second caller drops the first";
    ASSERT_TRUE(taken(3)) << "and is taken next";
    ASSERT_TRUE(second->send("100 chat1\n"));
    EXPECT_EQ(second->answer(), "101 me");

    ServerCaller* pieces = call(port);
    ASSERT_TRUE(taken(4));
    ASSERT_TRUE(pieces->send("10"));
    EXPECT_TRUE(pieces->closed_silently());

    // Four chats from one address, then no more; one file server.
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"100 chat2\n", "101 me"}, {"100 chat3\n", "101 me"}, {"100 chat4\n", "101 me"},
        {"100 chat5\n", "150 unavailable"}, {"110 files1\n", "111 me"}, {"110 files2\n", "150 unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ServerCaller* caller = call(port);
        ASSERT_TRUE(caller->ok());
        ASSERT_TRUE(caller->send(c.request));
        EXPECT_EQ(caller->answer(), c.answer);
    }
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// The DCC server listens again on its port at once after it hung up on
// callers (their closed links still wait on that port), and a bind address
// that is not this machine's leaves it listening on every address, as every
// other listener does.
TEST_F(DccOffersTest, TheDccServerListensAgainOnItsPortAndOnAnyAddressWhenTheBindAddressFails)
{
    SavedValues saved{dccserver_settings, dcc_ports};
    fresh_conn();
    dccserver_settings.sends = dccserver_settings.chats = dccserver_settings.fserve = 1;
    dccserver_settings.port = free_port();
    ASSERT_GT(dccserver_settings.port, 0);
    struct Case {
        int bind;
        const char* address;
    } cases[] = {{0, ""}, {1, "192.0.2.1"}, {1, "127.0.0.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("bind ") + std::to_string(c.bind) + " " + c.address);
        dcc_ports.bind = c.bind;
        dcc_ports.address = c.address;
        // Started twice in a row, with callers hung up on between.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(dccserver_start(), 1) << "round " << round;
            for (const char* request : {"999 nobody\n", "130 caller none.txt\n"}) {
                ServerCaller caller(dccserver_settings.port);
                ASSERT_TRUE(caller.ok());
                ASSERT_TRUE(caller.send(request));
                if (request[0] == '9')
                    EXPECT_TRUE(caller.closed_silently());
                else
                    EXPECT_EQ(caller.answer(), "150 unavailable");
            }
            dccserver_stop(0);
        }
    }
}

// A file-server peer that fetches the same file again and again through
// the DCC server gets it each time in the window of its last, finished
// send: one window per file, not one more window for every fetch. Another
// file gets a window of its own, and a send the user started is never
// taken over.
TEST_F(DccOffersTest, FetchingTheSameFileAgainReusesItsFinishedSendWindow)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    for (const char* name : {"a.txt", "b.txt"}) {
        std::ofstream out(settings.path() + name, std::ios::binary);
        out << "hello";
    }
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    opt_set(OPT_DCC_MAX_SEND_RATE, 0);
    fresh_conn();
    dccserver_settings.fserve = 1;
    dccserver_settings.port = free_port();
    ASSERT_EQ(dccserver_start(), 1);
    ServerCaller session(dccserver_settings.port);
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.send("110 peer\n"));
    ASSERT_NE(session.read_until("[\\]\n").find("[\\]\n"), std::string::npos);

    // The user's own send of a.txt to the same nick, ended.
    DccTransfer* own = open_transfer(kDccSend, "peer", "a.txt", 5);
    ASSERT_TRUE(own);
    own->path = settings.path() + "a.txt";
    own->ended = true;
    own->done = true;
    own->state = kDccDone;

    auto sends = [] {
        int n = 0;
        dcc_each_transfer([&](DccTransfer* t) { n += t->kind == kDccSend; });
        return n;
    };
    auto fetch = [&](const std::string& name) {
        ServerCaller get(dccserver_settings.port);
        EXPECT_TRUE(get.ok());
        EXPECT_TRUE(get.send("130 peer " + name + "\n"));
        EXPECT_EQ(get.answer(), "131 me 5");
        EXPECT_TRUE(get.send("132 peer 0\n"));
        EXPECT_EQ(get.read_until("hello"), "hello");
        const unsigned char ack[4] = {0, 0, 0, 5};
        EXPECT_TRUE(get.send(std::string(reinterpret_cast<const char*>(ack), 4)));
        bool ended = false;
        for (int i = 0; i < 2000 && !ended; ++i) {
            test_drain_events();
            ended = true;
            dcc_each_transfer([&](DccTransfer* t) { ended = ended && (t->kind != kDccSend || t->ended); });
            if (!ended)
                QTest::qWait(5);
        }
        EXPECT_TRUE(ended);
    };
    const struct {
        const char* file;
        int windows;
    } steps[] = {{"a.txt", 2}, {"a.txt", 2}, {"a.txt", 2}, {"b.txt", 3}, {"b.txt", 3}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.file);
        fetch(s.file);
        EXPECT_EQ(sends(), s.windows);
    }
    EXPECT_TRUE(dcc_transfer_of_window(own->window->hwnd.get()) == own) << "the user's send keeps its window";
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// The DCC server asking the user about its callers: a fixture with the
// server listening and the callers it has taken.
class DccServerAskTest : public DccOffersTest {
protected:
    SavedValues<DccServerSettings, std::string> saved{dccserver_settings, main_settings.fserve_home};
    std::vector<std::unique_ptr<ServerCaller>> callers;
    void SetUp() override
    {
        DccOffersTest::SetUp();
        main_settings.fserve_home = settings.path();
        opt_set(OPT_DCC_CHAT_REQUESTS, 0);  // ask
        fresh_conn();
        dccserver_settings.sends = dccserver_settings.chats = dccserver_settings.fserve = 1;
        dccserver_settings.port = free_port();
        ASSERT_GT(dccserver_settings.port, 0);
        ASSERT_EQ(dccserver_start(), 1);
    }
    void TearDown() override
    {
        for (DccChatPending* p = oldest_pending(); p; p = oldest_pending())
            dccchat_answer(p->id, 0);
        ignore_clear("*");
        dccserver_stop(0);
        callers.clear();
        DccOffersTest::TearDown();
    }
    static DccChatPending* oldest_pending()
    {
        for (int id = 1; dccchat_pending_count() > 0 && id < 1000000; ++id)
            if (DccChatPending* p = dccchat_pending(id))
                return p;
        return nullptr;
    }
    // Whether n requests wait for the user, the events run meanwhile.
    bool waits(int n)
    {
        for (int i = 0; i < 4000 && dccchat_pending_count() < n; ++i) {
            test_drain_events();
            QTest::qWait(5);
        }
        return dccchat_pending_count() == n;
    }
    ServerCaller* call(const std::string& request)
    {
        callers.push_back(std::make_unique<ServerCaller>(dccserver_settings.port));
        EXPECT_TRUE(callers.back()->send(request));
        return callers.back().get();
    }
};

// Requests that wait for the user count against the limits of their
// address: a fifth chat or a second file server is refused while the
// earlier ones still wait.
TEST_F(DccServerAskTest, WaitingRequestsCountAgainstTheLimitsOfTheirAddress)
{
    const char* chats[] = {"100 same\n", "100 same\n", "100 other\n", "100 fourth\n"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(chats[i]);
        call(chats[i]);
        ASSERT_TRUE(waits(i + 1));
    }
    EXPECT_EQ(call("100 fifth\n")->answer(), "150 unavailable") << "four chats from the address wait already";
    EXPECT_EQ(dccchat_pending_count(), 4);

    // A file server asked for while the first waits behind its warning.
    main_settings.warn_fserve = 1;
    std::string second;
    int answered = 0;
    Answer answer(kDccFserveWarningDialogName, [&](QDialog* d) {
        if (++answered == 1)
            second = call("110 files2\n")->answer();
        d->done(0);
    });
    ServerCaller* first = call("110 files1\n");
    for (int i = 0; i < 4000 && answered == 0; ++i)
        QTest::qWait(5);
    ASSERT_EQ(answered, 1);
    EXPECT_EQ(second, "150 unavailable") << "a file server from the address waits already";
    EXPECT_EQ(first->answer(), "151 rejected");
    main_settings.warn_fserve = 0;
    test_drain_events();
    EXPECT_EQ(answered, 1) << "no second warning";
    EXPECT_EQ(dccchat_pending_count(), 4);
}

// Ignoring one caller ignores its address for DCC, whatever nick it gave:
// the caller hears "151", and every other request from that address that
// waits is hung up, not left open.
TEST_F(DccServerAskTest, IgnoringACallerIgnoresItsAddressAndHangsUpItsOtherRequests)
{
    const char* requests[] = {"100 same\n", "100 same\n", "100 other\n"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(requests[i]);
        call(requests[i]);
        ASSERT_TRUE(waits(i + 1));
    }
    DccChatPending* first = oldest_pending();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->nick, "same");
    dccchat_answer(first->id, 2);
    EXPECT_EQ(callers[0]->answer(), "151 rejected");
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(requests[i]);
        EXPECT_TRUE(callers[i]->closed_silently());
    }
    EXPECT_EQ(dccchat_pending_count(), 0);
    EXPECT_NE(ignore_match("anyone!id@127.0.0.1", "dcc", nullptr, conn), nullptr);
    EXPECT_EQ(ignore_match("same!user@10.1.2.3", "dcc", nullptr, conn), nullptr) << "the nick alone is not ignored";
    EXPECT_EQ(call("100 newnick\n")->answer(), "151 rejected");
}

// The window of a finished chat is taken by the next chat with that nick,
// in any case; a live chat's window is not, nor is a chat window ever a
// file server's.
TEST_F(DccOffersTest, AFinishedChatWindowIsTakenByTheNextChatOfThatNick)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    fresh_conn();
    dccserver_settings.chats = dccserver_settings.fserve = 1;
    dccserver_settings.port = free_port();
    ASSERT_GT(dccserver_settings.port, 0);
    ASSERT_EQ(dccserver_start(), 1);
    auto windows = [](int subtype) {
        std::vector<QWidget*> out;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->type == kWinQuery && r->subtype == subtype && r->hwnd)
                out.push_back(r->hwnd.get());
        return out;
    };
    auto live_chats = [] {
        int n = 0;
        dccchat_each([&](DccChat* c) { n += c->state != kChatEnded; });
        return n;
    };
    auto caller = std::make_unique<ServerCaller>(dccserver_settings.port);
    ASSERT_TRUE(caller->send("100 amy\n"));
    ASSERT_EQ(caller->answer(), "101 me");
    const std::vector<QWidget*> first = windows(kQueryDccChat);
    ASSERT_EQ(first.size(), 1u);
    // A second chat while the first is live: a window of its own.
    ServerCaller live(dccserver_settings.port);
    ASSERT_TRUE(live.send("100 amy\n"));
    ASSERT_EQ(live.answer(), "101 me");
    EXPECT_EQ(windows(kQueryDccChat).size(), 2u);
    // The first ends; the next chat of AMY takes its window.
    caller.reset();
    for (int i = 0; i < 4000 && live_chats() > 1; ++i)
        QTest::qWait(5);
    ASSERT_EQ(live_chats(), 1);
    ServerCaller again(dccserver_settings.port);
    ASSERT_TRUE(again.send("100 AMY\n"));
    ASSERT_EQ(again.answer(), "101 me");
    const std::vector<QWidget*> after = windows(kQueryDccChat);
    EXPECT_EQ(after.size(), 2u);
    EXPECT_NE(std::find(after.begin(), after.end(), first[0]), after.end()) << "the finished window was taken";
    // A file server of the same nick gets a window of its own kind.
    ServerCaller files(dccserver_settings.port);
    ASSERT_TRUE(files.send("110 amy\n"));
    ASSERT_EQ(files.answer(), "111 me");
    EXPECT_EQ(windows(kQueryFserve).size(), 1u);
    EXPECT_EQ(windows(kQueryDccChat).size(), 2u);
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// An idle file-server session ends at the idle limit; thirty seconds before
// it the peer is warned, but only when the limit is at least thirty seconds.
TEST_F(DccOffersTest, AnIdleFileServerSessionIsWarnedThenEnded)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    const std::string warning = "Bağlantı 30 saniye içinde kapanacak\n";
    const struct {
        int limit;
        int warned_after;  // ticks until the warning; 0: none comes
    } cases[] = {{20, 0}, {29, 0}, {30, 1}, {45, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        fresh_conn();
        opt_set(OPT_FSERVE_IDLE_LIMIT, c.limit);
        dccserver_settings.fserve = 1;
        dccserver_settings.port = free_port();
        ASSERT_GT(dccserver_settings.port, 0);
        ASSERT_EQ(dccserver_start(), 1);
        ServerCaller caller(dccserver_settings.port);
        ASSERT_TRUE(caller.ok());
        ASSERT_TRUE(caller.send("110 idler\n"));
        EXPECT_EQ(caller.answer(), "111 me");
        const std::string opening = caller.read_until("[\\]\n");
        ASSERT_NE(opening.find("[\\]\n"), std::string::npos) << opening;
        std::string got;
        bool closed = false;
        int warned_at = 0;
        for (int tick = 1; tick < c.limit; ++tick) {
            tick_second.fire();
            got += caller.take_waiting(closed);
            ASSERT_FALSE(closed) << "ended after " << tick << " seconds";
            if (!warned_at && got.find(warning) != std::string::npos)
                warned_at = tick;
        }
        EXPECT_EQ(warned_at, c.warned_after);
        EXPECT_EQ(got, c.warned_after ? warning : std::string());
        tick_second.fire();
        EXPECT_TRUE(caller.closed_silently());
        dccserver_stop(0);
    }
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// A peer warned of the idle limit that then types a command is served, and
// when it falls idle again it is warned again before the end: the warning
// comes before every idle end, not once a session.
TEST_F(DccOffersTest, AFileServerPeerActiveAfterTheWarningIsWarnedAgain)
{
    SavedValues saved{dccserver_settings, main_settings.fserve_home};
    main_settings.fserve_home = settings.path();
    opt_set(OPT_DCC_CHAT_REQUESTS, 1);
    const std::string warning = "Bağlantı 30 saniye içinde kapanacak\n";
    opt_set(OPT_FSERVE_IDLE_LIMIT, 40);
    dccserver_settings.fserve = 1;
    dccserver_settings.port = free_port();
    ASSERT_GT(dccserver_settings.port, 0);
    ASSERT_EQ(dccserver_start(), 1);
    ServerCaller caller(dccserver_settings.port);
    ASSERT_TRUE(caller.ok());
    ASSERT_TRUE(caller.send("110 idler\n"));
    EXPECT_EQ(caller.answer(), "111 me");
    ASSERT_NE(caller.read_until("[\\]\n").find("[\\]\n"), std::string::npos);
    bool closed = false;
    // Nothing comes for nine idle seconds; the tenth brings the warning.
    auto warned_at_ten = [&] {
        for (int tick = 1; tick < 10; ++tick) {
            tick_second.fire();
            if (!caller.take_waiting(closed).empty() || closed)
                return false;
        }
        tick_second.fire();
        return caller.read_until(warning) == warning;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(warned_at_ten());
        // The peer types a command; the server answers with a prompt.
        ASSERT_TRUE(caller.send("cd .\n"));
        ASSERT_EQ(caller.read_until("[\\]\n"), "[\\]\n");
    }
    // Left alone it is warned once more and ended at the limit.
    EXPECT_TRUE(warned_at_ten());
    for (int tick = 11; tick < 40; ++tick) {
        tick_second.fire();
        EXPECT_EQ(caller.take_waiting(closed), "") << tick;
        ASSERT_FALSE(closed) << "ended after " << tick << " seconds";
    }
    tick_second.fire();
    EXPECT_TRUE(caller.closed_silently());
    dccserver_stop(0);
    opt_set(OPT_DCC_CHAT_REQUESTS, 0);
}

// Our chat or file-server request to another client's DCC server: its
// first line decides. "101" opens a chat, "150" and "151" end it with their
// meaning, and any answer but "111" ends a file-server request.
TEST_F(DccOffersTest, TheAnswerOfAnotherDccServerOpensOrEndsOurRequest)
{
    const struct {
        const char* word;  // of /dcc
        const char* request;
        const char* reply;
        const char* shown;  // null: the chat opens
    } cases[] = {
        {"chat", "100 me", "150 unavailable\n", "* DCC Chat kurulamadı (150: servis kullanılamıyor)"},
        {"chat", "100 me", "151 rejected\n", "* DCC Chat kurulamadı (151: reddedildi)"},
        {"chat", "100 me", "999 what\n", "* DCC Chat kurulamadı (bağlanılamadı)"},
        {"fserve", "110 me", "101 srv\n", "* DCC Chat kurulamadı (bağlanılamadı)"},
        {"chat", "100 me", "101 srv\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.reply);
        fresh_conn();
        shown.clear();
        int port = 0;
        const int listener = loopback_listener(&port);
        ASSERT_GE(listener, 0);
        std::string request;
        std::atomic<bool> done{false};
        std::thread server([&] {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1)
                return;
            const int s = ::accept(listener, nullptr, nullptr);
            char ch = 0;
            pollfd in{s, POLLIN, 0};
            while (request.size() < 100 && ::poll(&in, 1, 20000) == 1 && ::recv(s, &ch, 1, 0) == 1 && ch != '\n')
                request.push_back(ch);
            ::send(s, c.reply, std::strlen(c.reply), MSG_NOSIGNAL);
            for (int i = 0; i < 20000 && !done; ++i)
                ::poll(nullptr, 0, 1);
            ::close(s);
        });
        EXPECT_EQ(script_exec_line(conn->status_window,
                                   ("/dcc " + std::string(c.word) + " 127.0.0.1:" + std::to_string(port)).c_str(),
                                   nullptr, 1, nullptr, nullptr, conn),
                  1);
        auto said = [&](const std::string& text) {
            for (const std::string& l : shown)
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        };
        auto open_chat = [] {
            bool open = false;
            dccchat_each([&](DccChat* chat) { open |= chat->nick == "srv" && chat->state == kChatOpen; });
            return open;
        };
        for (int i = 0; i < 4000 && !(c.shown ? said(c.shown) : open_chat()); ++i)
            QTest::qWait(5);
        EXPECT_TRUE(c.shown ? said(c.shown) : open_chat());
        EXPECT_EQ(open_chat(), !c.shown);
        done = true;
        server.join();
        ::close(listener);
        EXPECT_EQ(request, c.request);
    }
}

// A send to another client's DCC server that the server turned down is sent
// again to that server, from the same record: a second link, a second "120".
TEST_F(DccOffersTest, ASendToAnotherDccServerIsResentToThatServer)
{
    fresh_conn();
    const std::string file = dl + "again.txt";
    spit(file, "0123456789");
    int port = 0;
    const int listener = loopback_listener(&port);
    ASSERT_GE(listener, 0);
    // The server turns each caller down with "150" and hangs up.
    std::vector<std::string> requests;
    std::thread server([&] {
        for (int n = 0; n < 2; ++n) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1)
                return;
            const int s = ::accept(listener, nullptr, nullptr);
            std::string line;
            char ch = 0;
            pollfd in{s, POLLIN, 0};
            while (line.size() < 200 && ::poll(&in, 1, 20000) == 1 && ::recv(s, &ch, 1, 0) == 1 && ch != '\n')
                line.push_back(ch);
            requests.push_back(line);
            ::send(s, "150 unavailable\n", 16, MSG_NOSIGNAL);
            ::close(s);
        }
    });
    EXPECT_EQ(script_exec_line(conn->status_window,
                               ("/dcc send 127.0.0.1:" + std::to_string(port) + " " + file).c_str(), nullptr, 1,
                               nullptr, nullptr, conn),
              1);
    DccTransfer* t = nullptr;
    for (WindowRecord* r = win_list; r && !t; r = r->next)
        if (DccTransfer* x = dcc_transfer_of(r); x && x->kind == kDccSend && x->file == "again.txt")
            t = x;
    ASSERT_NE(t, nullptr);
    WindowRecord* rec = t->window;
    for (int i = 0; i < 4000 && !t->ended; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(t->ended && t->failed);
    EXPECT_EQ(dccsend_restart(t), 1);
    EXPECT_EQ(dcc_transfer_of(rec), t);
    EXPECT_EQ(t->server_mode, 1);
    for (int i = 0; i < 4000 && !t->ended; ++i)
        QTest::qWait(5);
    EXPECT_TRUE(t->ended && t->failed);
    server.join();
    ::close(listener);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("120 ", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1], requests[0]);
}

// A file a caller sends to the DCC server passes the file-type filter only
// from a trusted caller.
TEST_F(DccOffersTest, TheDccServerFiltersFileTypesExceptFromTrustedCallers)
{
    SavedValues saved{dccserver_settings};
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 2);
    opt_set(OPT_DCC_FILTER_MODE, 2);
    types(main_settings.dcc_ignore_types, {"*.exe"});
    struct Case {
        const char* file;
        bool trust_on;
        std::vector<std::string> list;
        const char* answer;
    } cases[] = {
        {"a.txt", false, {}, "121 me"},
        {"a.exe", false, {}, "150 unavailable"},
        {"a.exe", true, {"*!*@127.0.0.1"}, "121 me"},
        {"a.exe", true, {"caller!*@*"}, "121 me"},
        {"a.exe", true, {"*!*@10.0.0.1"}, "150 unavailable"},
        {"a.exe", false, {"*!*@127.0.0.1"}, "150 unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.trust_on ? " trust on" : " trust off") +
                     (c.list.empty() ? std::string() : " " + c.list[0]));
        fresh_conn();
        opt_set(OPT_DCC_TRUST, c.trust_on ? 1 : 0);
        trust(c.list);
        dccserver_settings.sends = 1;
        dccserver_settings.port = free_port();
        ASSERT_EQ(dccserver_start(), 1);
        ServerCaller caller(dccserver_settings.port);
        ASSERT_TRUE(caller.ok());
        ASSERT_TRUE(caller.send(std::string("120 caller 5 ") + c.file + "\n"));
        const std::string answer = caller.answer();
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        dccserver_stop(0);
    }
}

// A file sent to the DCC server again after the first try broke off comes
// into the window of the failed get when the sender and the file are the
// same (and again for a third try); another sender or another file gets a
// window of its own.
TEST_F(DccOffersTest, AGetOfTheSameFileFromTheSameSenderTakesOverTheFinishedWindow)
{
    SavedValues saved{dccserver_settings};
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 2);
    const std::string content = "0123456789";
    auto gets = [] {
        std::vector<DccTransfer*> out;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r->type == kWinTransfer && r->subtype == kDccGet)
                if (DccTransfer* t = dcc_transfer_of(r))
                    out.push_back(t);
        return out;
    };
    // One call of the server: the request, its answer, the bytes, the hang-up;
    // then the get it started has ended.
    auto send_file = [&](const std::string& nick, const std::string& file, const std::string& bytes) {
        DccTransfer* running = nullptr;
        {
            ServerCaller caller(dccserver_settings.port);
            EXPECT_TRUE(caller.ok());
            EXPECT_TRUE(caller.send("120 " + nick + " " + std::to_string(content.size()) + " " + file + "\n"));
            const std::string answer = caller.answer();
            EXPECT_EQ(answer.rfind("121 me ", 0), 0u) << answer;
            for (DccTransfer* t : gets())
                if (!t->ended)
                    running = t;
            EXPECT_TRUE(caller.send(bytes));
        }
        EXPECT_TRUE(running);
        for (int i = 0; running && i < 4000 && !running->ended; ++i)
            QTest::qWait(5);
        EXPECT_TRUE(running && running->ended);
    };
    const struct {
        const char* nick;  // of the second and third tries
        const char* file;
        std::size_t windows;
    } cases[] = {
        {"caller", "again.bin", 1},
        {"other", "again.bin", 2},
        {"caller", "other.bin", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nick) + " " + c.file);
        fresh_conn();
        ::unlink((dl + "again.bin").c_str());
        ::unlink((dl + "other.bin").c_str());
        dccserver_settings.sends = 1;
        dccserver_settings.port = free_port();
        ASSERT_EQ(dccserver_start(), 1);
        send_file("caller", "again.bin", content.substr(0, 4));
        EXPECT_EQ(gets().size(), 1u);
        EXPECT_TRUE(!gets().empty() && gets()[0]->failed);
        for (int round = 0; round < 2; ++round) {
            send_file(c.nick, c.file, content);
            const std::vector<DccTransfer*> now = gets();
            EXPECT_EQ(now.size(), c.windows) << "round " << round;
            int done = 0;
            for (DccTransfer* t : now)
                done += t->done && t->nick == c.nick && t->file == c.file ? 1 : 0;
            EXPECT_EQ(done, 1) << "round " << round;
            EXPECT_EQ(slurp(dl + c.file), content);
        }
        dccserver_stop(0);
    }
}

// A file sent to the DCC server goes where the file-type rules say: into the
// sender's own subfolder when its rule asks for one, whether it is taken at
// once or the receive dialog asks first (its save-as path shows that
// folder); a rule without the option keeps the rule's folder.
TEST_F(DccOffersTest, TheDccServerReceivesIntoTheSendersSubfolderWhenTheRuleAsks)
{
    SavedValues saved{dccserver_settings};
    opt_set(OPT_DCC_FILE_EXISTS, 2);
    const std::string rules = dl + "kurallar/";
    std::filesystem::create_directories(rules);
    std::string offered;  // the receive dialog's save-as path
    Answer ask(kDccAcceptDialogName, [&](QDialog* d) {
        if (auto* box = d->findChild<QComboBox*>("154"))
            offered = box->currentText().toStdString();
        if (auto* accept = d->findChild<QPushButton*>("155"))
            QTest::mouseClick(accept, Qt::LeftButton);
    });
    const struct {
        int mode;  // incoming send requests: 0 ask, 1 accept
        const char* option;
        const char* file;
        std::string path;
    } cases[] = {
        {1, "EXTOPT:1", "notlar.txt", rules + "gonderen/notlar.txt"},
        {0, "EXTOPT:1", "Öğrenci Notları.TXT", rules + "gonderen/Öğrenci Notları.TXT"},
        {1, "", "notlar.txt", rules + "notlar.txt"},
        {0, "", "notlar.txt", rules + "notlar.txt"},
        {1, "EXTOPT:1", "resim.png", dl + "resim.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.option + " mode " + std::to_string(c.mode));
        fresh_conn();
        std::filesystem::remove_all(rules);
        std::filesystem::create_directories(rules);
        ::unlink((dl + "resim.png").c_str());
        ASSERT_EQ(dcc_ext_rules_save({"defaultEXTDIR:" + dl, "*.txtEXTDIR:" + rules + c.option}), 1);
        dcc_ext_rules_load();
        opt_set(OPT_DCC_SEND_REQUESTS, c.mode);
        offered.clear();
        dccserver_settings.sends = 1;
        dccserver_settings.port = free_port();
        ASSERT_EQ(dccserver_start(), 1);
        {
            ServerCaller caller(dccserver_settings.port);
            ASSERT_TRUE(caller.ok());
            ASSERT_TRUE(caller.send("120 gonderen 5 " + std::string(c.file) + "\n"));
            const std::string answer = caller.answer();
            EXPECT_EQ(answer.rfind("121 me 0", 0), 0u) << answer;
            EXPECT_TRUE(caller.send("12345"));
            for (int i = 0; i < 4000 && slurp(c.path) != "12345"; ++i)
                QTest::qWait(5);
        }
        EXPECT_EQ(slurp(c.path), "12345");
        EXPECT_EQ(offered, c.mode == 0 ? c.path : std::string());
        dccserver_stop(0);
    }
}

}  // namespace
