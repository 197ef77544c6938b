// The /dcc words that set the transfer options (maxcps, trust, ignore),
// $trust(, and the share of the total send-speed limit a send may write.
#include "dcc_window_fixture.h"

#include <QLabel>

#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs_trusted.h"
#include "dcc/dcc_engine.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"

namespace {

class DccWordsTest : public DccWindowTest {
protected:
    void TearDown() override
    {
        strlist_free(&dcc_trusted_list);
        DccWindowTest::TearDown();
    }
    void run(const std::string& line)
    {
        script_exec_line(conn->status_window, line.c_str(), nullptr, 1, nullptr, nullptr, conn);
    }
    std::string eval(const std::string& text)
    {
        std::string t = text;
        std::string* r = ident_eval_text(conn->status_window, &t, nullptr, nullptr, 0, 1, -1, nullptr, conn);
        return r ? *r : std::string("<failed>");
    }
    // A chat window (or a file server's) with that nick and peer address.
    DccChat* open_chat(const std::string& nick, bool fserve, const std::string& address)
    {
        WindowOpenRequest req;
        req.name = (fserve ? "Serve " : "Chat ") + nick;
        req.type = kWinQuery;
        req.subtype = fserve ? kQueryFserve : kQueryDccChat;
        req.conn = conn;
        WindowRecord* rec = win_record_of(win_open(req));
        if (!rec)
            return nullptr;
        DccChat& chat = rec->state_slots.get(dcc_chat_slot);
        chat.window = rec;
        chat.conn = conn;
        chat.nick = nick;
        chat.fserve = fserve;
        chat.address = address;
        chat.state = kChatOpen;
        return &chat;
    }
    // The last line of the status window, separator lines skipped.
    std::string last_status_line()
    {
        WindowRecord* rec = win_record_of(conn->status_window);
        std::string last;
        for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
            if (!n->text.empty() && n->text != "-")
                last = n->text;
        return last;
    }
};

TEST_F(DccWordsTest, MaxcpsKeepsAtLeast512AndZeroRemovesTheLimit)
{
    struct Case {
        const char* arg;
        int stored;
    } cases[] = {{"100", 512}, {"511", 512}, {"512", 512}, {"20000", 20000}, {"0", 0}, {"-5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        run(std::string("/dcc maxcps ") + c.arg);
        EXPECT_EQ(opt(OPT_DCC_MAX_SEND_RATE), c.stored);
        EXPECT_NE(last_status_line().find(text_fill_id(760, {std::to_string(c.stored)})), std::string::npos)
            << last_status_line();
    }
    // Without a number the limit is only shown.
    run("/dcc maxcps");
    EXPECT_EQ(opt(OPT_DCC_MAX_SEND_RATE), 0);
}

// /bindip: "on" and "off" alone turn binding without touching the address;
// an address after them, or alone, replaces it when it is one; every call
// shows the state and saves it.
TEST_F(DccWordsTest, BindipTurnsBindingAndKeepsTheAddressUnlessOneIsGiven)
{
    const DccPortSettings saved = dcc_ports;
    dcc_ports.bind = 0;
    dcc_ports.address = "10.0.0.5";
    const struct {
        const char* line;
        int bind;
        const char* address;
    } steps[] = {
        {"/bindip off", 0, "10.0.0.5"},
        {"/bindip on", 1, "10.0.0.5"},
        {"/bindip on", 1, "10.0.0.5"},
        {"/bindip 127.0.0.2", 1, "127.0.0.2"},
        {"/bindip OFF 127.0.0.3", 0, "127.0.0.3"},
        {"/bindip Off", 0, "127.0.0.3"},
        {"/bindip on not.an.address", 1, "127.0.0.3"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        run(s.line);
        EXPECT_EQ(dcc_ports.bind, s.bind);
        EXPECT_EQ(dcc_ports.address, s.address);
        EXPECT_EQ(last_status_line(), s.bind ? text_fill_id(970, {s.address}) : text_load_string(971));
        std::string bind, address;
        ini_read("ports", "bind", "", bind, 256, main_ini_path);
        ini_read("ports", "address", "", address, 256, main_ini_path);
        EXPECT_EQ(bind, s.bind ? "on" : "off");
        EXPECT_EQ(address, s.address);
    }
    dcc_ports = saved;
}

TEST_F(DccWordsTest, TrustSwitchesAddsOnceRemovesAndIsReadByTheIdentifier)
{
    run("/dcc trust on");
    EXPECT_EQ(opt(OPT_DCC_TRUST), 1);
    EXPECT_NE(last_status_line().find(text_fill_id(774, {"0"})), std::string::npos) << last_status_line();
    run("/dcc trust *!*@friends.example");
    run("/dcc trust *!*@FRIENDS.example");  // the same mask, case ignored
    run("/dcc trust pal!*@*");
    EXPECT_EQ(strlist_count(dcc_trusted_list), 2);
    EXPECT_NE(last_status_line().find(text_fill_id(774, {"2"})), std::string::npos) << last_status_line();

    EXPECT_EQ(eval("$trust(0)"), "2");
    EXPECT_EQ(eval("$trust()"), "2");
    EXPECT_EQ(eval("$trust(1)"), "*!*@friends.example");
    EXPECT_EQ(eval("$trust(2)"), "pal!*@*");
    EXPECT_EQ(eval("$trust(3)"), "");
    EXPECT_EQ(eval("$trust(-1)"), "");

    // Removing a mask that is not listed changes nothing and shows the count.
    run("/dcc trust -r nobody!*@*");
    EXPECT_EQ(strlist_count(dcc_trusted_list), 2);
    EXPECT_NE(last_status_line().find(text_fill_id(774, {"2"})), std::string::npos);
    run("/dcc trust -r *!*@Friends.Example");
    EXPECT_EQ(eval("$trust(1)"), "pal!*@*");
    // "-r on" removes an entry named "on"; it does not switch.
    run("/dcc trust -r on");
    EXPECT_EQ(opt(OPT_DCC_TRUST), 1);

    run("/dcc trust off");
    EXPECT_EQ(opt(OPT_DCC_TRUST), 0);
    EXPECT_NE(last_status_line().find(text_fill_id(775, {"1"})), std::string::npos) << last_status_line();
    EXPECT_EQ(strlist_count(dcc_trusted_list), 1);
}

TEST_F(DccWordsTest, IgnoreSetsTheFilterModeAndOnRestoresTheModeBeforeOff)
{
    run("/dcc ignore ignore");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
    EXPECT_NE(last_status_line().find(std::string(text_load_string(764)) + " (ignore)"), std::string::npos)
        << last_status_line();
    run("/dcc ignore off");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 0);
    EXPECT_NE(last_status_line().find(text_load_string(765)), std::string::npos);
    run("/dcc ignore on");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 2);
    // "on" while the filter is on leaves the mode.
    run("/dcc ignore except");
    run("/dcc ignore on");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 1);
    EXPECT_NE(last_status_line().find(" (accept)"), std::string::npos);

    // The timer: -u0 turns it off with the filter; minutes out of range give 3.
    run("/dcc ignore -u0 off");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 0);
    EXPECT_EQ(opt(OPT_DCC_FILTER_TIMER), 0);
    run("/dcc ignore -u500 on");
    EXPECT_EQ(opt(OPT_DCC_FILTER_TIMER), 1);
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE_MINUTES), 3);
    EXPECT_NE(last_status_line().find(" (accept) (3)"), std::string::npos) << last_status_line();
    run("/dcc ignore -u15");
    EXPECT_EQ(opt(OPT_DCC_FILTER_REENABLE_MINUTES), 15);
    // Other words leave the mode.
    run("/dcc ignore sometimes");
    EXPECT_EQ(opt(OPT_DCC_FILTER_MODE), 1);
}

TEST_F(DccWordsTest, SpeedLimitedSendsShareWhatIsLeftOfThisSecond)
{
    DccTransfer* a = open_transfer(kDccSend, "a", "a.bin", 1 << 20);
    DccTransfer* b = open_transfer(kDccSend, "b", "b.bin", 1 << 20);
    DccTransfer* g = open_transfer(kDccGet, "c", "c.bin", 1 << 20);
    ASSERT_TRUE(a && b && g);
    struct Case {
        int limit;
        int a_state;
        std::int64_t a_bytes;
        int b_state;
        std::int64_t b_bytes;
        int block;
        int expected;
    } cases[] = {
        {0, kDccSending, 100000, kDccSending, 0, 4096, 4096},       // no limit
        {8192, kDccSending, 0, kDccDone, 0, 4096, 4096},            // the whole second left
        {8192, kDccSending, 0, kDccDone, 0, 16384, 8192},           // cut to what is left
        {8192, kDccSending, 2048, kDccSending, 2048, 4096, 2048},   // two share the rest
        {8192, kDccSending, 8000, kDccDone, 0, 4096, 512},          // never below 512
        {8192, kDccSending, 8192, kDccDone, 0, 4096, 512},          // exactly used up
        {8192, kDccSending, 9000, kDccDone, 0, 4096, 0},            // over: wait
        {8192, kDccWaiting, 5000, kDccSending, 5000, 4096, 0},      // a waiting send counts too
        {8192, kDccSending, 4096, kDccClosed, 99999, 4096, 4096},   // a closed send does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.a_bytes << " " << c.b_bytes);
        opt_set(OPT_DCC_MAX_SEND_RATE, c.limit);
        a->state = c.a_state;
        a->second_bytes = c.a_bytes;
        b->state = c.b_state;
        b->second_bytes = c.b_bytes;
        // A get never takes a share.
        g->state = kDccSending;
        g->second_bytes = 1000000;
        EXPECT_EQ(dccsend_block_for_cps(c.block), c.expected);
    }
}

// A send that has had its even part of this second waits while other
// speed-limited sends are sending: the one whose receiver acknowledges
// first must not take the whole second every second and leave a small
// file behind it unsent for as long as a big one runs.
TEST_F(DccWordsTest, ASpeedLimitedSendTakesNoMoreThanItsPartWhileOthersSend)
{
    DccTransfer* a = open_transfer(kDccSend, "a", "a.bin", 1 << 20);
    DccTransfer* b = open_transfer(kDccSend, "b", "b.bin", 1 << 20);
    DccTransfer* c = open_transfer(kDccSend, "c", "c.bin", 1 << 20);
    ASSERT_TRUE(a && b && c);
    struct Case {
        int limit;
        std::int64_t a_bytes;
        int b_state;
        bool b_limited;
        int c_state;
        int expected_a;
        int expected_b;
    } cases[] = {
        // Three sending: a part is a third of the second.
        {9000, 3000, kDccSending, true, kDccSending, 0, 2000},
        {9000, 2999, kDccSending, true, kDccSending, 2000, 2000},
        // Two send, one waits for its receiver: a half each.
        {9000, 3000, kDccSending, true, kDccWaiting, 2000, 2000},
        {9000, 4500, kDccSending, true, kDccWaiting, 0, 1500},
        // Alone it may take all that is left.
        {9000, 4500, kDccDone, true, kDccClosed, 4096, 0},
        // A send outside the limit takes no part of it.
        {9000, 4500, kDccSending, false, kDccClosed, 2250, 2250},
        // No limit: no parts.
        {0, 100000, kDccSending, true, kDccSending, 4096, 4096},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.limit << " " << k.a_bytes << " " << k.b_state << " " << k.c_state);
        opt_set(OPT_DCC_MAX_SEND_RATE, k.limit);
        for (DccTransfer* t : {a, b, c})
            t->speed_limited = true;
        a->state = kDccSending;
        a->second_bytes = k.a_bytes;
        b->state = k.b_state;
        b->speed_limited = k.b_limited;
        b->second_bytes = 0;
        c->state = k.c_state;
        c->second_bytes = 0;
        EXPECT_EQ(dccsend_block_for_cps(4096, a), k.expected_a);
        if (k.b_state == kDccSending) {
            EXPECT_EQ(dccsend_block_for_cps(4096, b), k.expected_b);
        }
        // Asked the same twice, the answer stays.
        EXPECT_EQ(dccsend_block_for_cps(4096, a), k.expected_a);
    }
}

}  // namespace

namespace {

// $send( and $get( find the N-th transfer of their kind, of a nick when one
// is given, and read its record; the status word follows the transfer's end
// and state.
TEST_F(DccWordsTest, SendAndGetIdentifiersReadTheirTransfers)
{
    DccTransfer* s1 = open_transfer(kDccSend, "amy", "a.txt", 1000);
    DccTransfer* g1 = open_transfer(kDccGet, "amy", "g.txt", 50);
    DccTransfer* s2 = open_transfer(kDccSend, "bob", "b.txt", 10);
    DccTransfer* g2 = open_transfer(kDccGet, "cy", "h.txt", 50);
    DccTransfer* s3 = open_transfer(kDccSend, "AMY", "c.txt", -1);
    DccTransfer* g3 = open_transfer(kDccGet, "cy", "i.txt", 50);
    DccTransfer* g4 = open_transfer(kDccGet, "dan", "j.txt", 50);
    DccTransfer* s4 = open_transfer(kDccSend, "eve", "d.txt", 10);
    ASSERT_TRUE(s1 && s2 && s3 && s4 && g1 && g2 && g3 && g4);
    s1->state = kDccSending;
    s1->position = 400;
    s1->address = "10.0.0.1";
    s1->percent = 40;
    s2->state = kDccDone;
    s2->done = true;
    s3->state = kDccClosed;
    s3->failed = true;
    s4->state = kDccWaiting;
    g1->state = kDccReceiving;
    g1->position = 20;
    g2->state = kDccResumeAsked;
    g3->state = kDccDone;
    g3->done = true;
    g4->state = kDccClosed;
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"$send(0)", "4"},
        {"$get(0)", "4"},
        {"$send(amy,0)", "2"},
        {"$get(cy,0)", "2"},
        {"$send(nobody,0)", "0"},
        {"$send(1)", "amy"},
        {"$send(4)", "eve"},
        {"$send(5)", ""},
        {"$send(-1)", ""},
        {"$send(bob)", "bob"},
        {"$send(cy)", ""},
        {"$get(cy).file", "h.txt"},
        {"$get(cy,2).file", "i.txt"},
        {"$get(cy,3).file", ""},
        {"$send(amy,2).file", "c.txt"},
        {"$send(1).file", "a.txt"},
        {"$send(1).size", "1000"},
        {"$send(3).size", "0"},
        {"$send(1).ip", "10.0.0.1"},
        {"$send(1).sent", "400"},
        {"$send(1).rcvd", ""},
        {"$get(1).rcvd", "20"},
        {"$get(1).sent", ""},
        {"$send(1).pc", "40"},
        {"$send(2).done", "$true"},
        {"$send(1).done", "$false"},
        {"$send(1).status", "active"},
        {"$send(2).status", "sent"},
        {"$send(3).status", "failed"},
        {"$send(4).status", "waiting"},
        {"$get(1).status", "active"},
        {"$get(2).status", "waiting"},
        {"$get(3).status", "received"},
        {"$get(4).status", "inactive"},
        // A property is named in either case.
        {"$send(1).FILE", "a.txt"},
        {"$get(1).Status", "active"},
        {"$get(cy,2).File", "i.txt"},
        {"$send(1).SENT", "400"},
        {"$send(1).Bogus", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eval(c.text), c.value);
    }
    // The window's handle, number and connection, as $chan( gives them.
    for (DccTransfer* t : {s1, g3}) {
        const char* kind = t == s1 ? "$send(" : "$get(";
        const std::string n = t == s1 ? "1" : "3";
        const std::string hwnd = std::to_string(
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(t->window->hwnd.get()) & 0x7fffffffu));
        EXPECT_EQ(eval(kind + n + ").hwnd"), hwnd);
        EXPECT_EQ(eval(kind + n + ").HWND"), hwnd);
        EXPECT_NE(hwnd, "0");
        EXPECT_EQ(eval(kind + n + ").wid"), std::to_string(t->window->number));
        EXPECT_EQ(eval(kind + n + ").cid"), std::to_string(conn->id));
    }
}

// A script's /dcc send waits while the sends made without the user are at
// their limit: the nick is told to try later and nothing is offered. The
// user's own sends never count against the limit and are never turned away.
TEST_F(DccWordsTest, ScriptSendsWaitWhileAutomaticSendsAreAtTheirLimit)
{
    const int saved_limit = opt(OPT_DCC_MAX_SENDS);
    spit(settings.path() + "a.txt", "hello");
    const std::string line = "/dcc send dave " + settings.path() + "a.txt";
    auto sends = [&] {
        int n = 0;
        dcc_each_transfer([&](DccTransfer* t) { n += t->kind == kDccSend && !t->automatic; });
        return n;
    };
    auto script = [&](const std::string& text) {
        script_exec_line(conn->status_window, text.c_str(), nullptr, 2, nullptr, nullptr, conn);
        test_drain_events();
    };
    auto busy_notices = [&] {
        int n = 0;
        for (const std::string& l : wire.lines())
            n += l == "NOTICE dave :Sistem Çok Yoğun Lütfen Daha Sonra Deneyiniz.\n";
        return n;
    };
    DccTransfer* automatic = open_transfer(kDccSend, "amy", "x.txt", 10);
    ASSERT_TRUE(automatic);
    automatic->automatic = true;
    automatic->state = kDccSending;
    opt_set(OPT_DCC_MAX_SENDS, 1);

    // At the limit: refused with the busy texts, twice in a row.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        script(line);
        EXPECT_EQ(sends(), 0);
        EXPECT_EQ(busy_notices(), round);
        EXPECT_EQ(last_status_line(), "* Dosya dave Tarafından Yoğun Olduğu İçin Kabul Edilmiyor");
    }
    // Quietly run, the notice still goes and nothing shows.
    run("/echo -s marker");
    script("/.dcc send dave " + settings.path() + "a.txt");
    EXPECT_EQ(busy_notices(), 3);
    EXPECT_EQ(last_status_line(), "marker");
    EXPECT_EQ(sends(), 0);
    // Typed by the user: offered whatever the limit.
    run(line);
    EXPECT_EQ(sends(), 1);
    // Below the limit (the automatic send ended), a script offers too.
    automatic->state = kDccDone;
    script(line);
    EXPECT_EQ(sends(), 2);
    EXPECT_EQ(busy_notices(), 3);
    opt_set(OPT_DCC_MAX_SENDS, saved_limit);
}

// The sub-word picks the entry: a missing or unknown one, or too few words
// after it, is the error; a known one, in any case, does its work.
TEST_F(DccWordsTest, SubWordsAreFoundInAnyCaseAndTooFewWordsAreAnError)
{
    const std::string too_few = script_text(2201, "dcc");
    const std::string unknown = script_text(2206, "dcc");
    struct Case {
        const char* line;
        const std::string& error;
    } errors[] = {
        {"/dcc", too_few},       {"/dcc sendx", unknown}, {"/dcc frobnicate on", unknown},
        {"/dcc nick", too_few},  {"/dcc nick amy", too_few}, {"/dcc chat", too_few},
        {"/dcc fserve", too_few},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.line);
        run("/echo -s marker");
        run(c.line);
        EXPECT_NE(last_status_line().find(c.error), std::string::npos) << last_status_line();
    }

    run("/dcc PASSIVE on");
    EXPECT_EQ(opt(OPT_DCC_PASSIVE), 1);
    EXPECT_NE(last_status_line().find(text_load_string(782)), std::string::npos) << last_status_line();
    run("/dcc passive sometimes");  // neither on nor off: only shown
    EXPECT_EQ(opt(OPT_DCC_PASSIVE), 1);
    run("/dcc Passive OFF");
    EXPECT_EQ(opt(OPT_DCC_PASSIVE), 0);
    EXPECT_NE(last_status_line().find(text_load_string(783)), std::string::npos) << last_status_line();

    run("/dcc packetsize 8192");
    EXPECT_EQ(opt(OPT_DCC_PACKET_SIZE), dccsend_block_size(8192));
    EXPECT_NE(last_status_line().find(text_fill_id(729, {std::to_string(opt(OPT_DCC_PACKET_SIZE))})),
              std::string::npos)
        << last_status_line();
    // The block is the least power of two from 512 to 65,536 not below the
    // number asked.
    const struct {
        const char* asked;
        int block;
    } sizes[] = {{"1000", 1024}, {"100", 512}, {"100000", 65536}, {"512", 512},
                 {"513", 1024},  {"65536", 65536}, {"0", 512}, {"-7", 512}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.asked);
        run(std::string("/dcc packetsize ") + s.asked);
        EXPECT_EQ(opt(OPT_DCC_PACKET_SIZE), s.block);
        EXPECT_NE(last_status_line().find(text_fill_id(729, {std::to_string(s.block)})), std::string::npos)
            << last_status_line();
    }
}

// /dcc nick renames the transfers and chats of one nick (the kinds the
// switch names: s sends, g gets, c chats, f file-server chats; all without
// one), and no other.
TEST_F(DccWordsTest, NickRenamesOnlyTheTransfersOfThatNickAndKind)
{
    DccTransfer* send = open_transfer(kDccSend, "amy", "a.txt", 10);
    DccTransfer* get = open_transfer(kDccGet, "Amy", "g.txt", 10);
    DccTransfer* other = open_transfer(kDccSend, "bob", "b.txt", 10);
    ASSERT_TRUE(send && get && other);
    DccChat* chat = open_chat("amy", false, "amy@home.example");
    DccChat* serve = open_chat("AMY", true, "");
    DccChat* bob_chat = open_chat("bob", false, "");
    ASSERT_TRUE(chat && serve && bob_chat);
    struct Case {
        const char* line;
        // The names afterwards: send, get, chat, file-server chat.
        const char* send;
        const char* get;
        const char* chat;
        const char* serve;
    } cases[] = {
        {"/dcc nick -g amy amelia", "amy", "amelia", "amy", "AMY"},
        {"/dcc nick -c AMY ann", "amy", "amelia", "ann", "AMY"},
        {"/dcc nick -f amy fay", "amy", "amelia", "ann", "fay"},
        {"/dcc nick -sc ann amy", "amy", "amelia", "amy", "fay"},
        {"/dcc nick amy zoe", "zoe", "amelia", "zoe", "fay"},
        {"/dcc nick -c nobody x", "zoe", "amelia", "zoe", "fay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(send->nick, c.send);
        EXPECT_EQ(send->window->name, std::string("Send ") + c.send + " a.txt");
        EXPECT_EQ(get->nick, c.get);
        EXPECT_EQ(get->window->name, std::string("Get ") + c.get + " g.txt");
        EXPECT_EQ(chat->nick, c.chat);
        EXPECT_EQ(chat->window->name, std::string("Chat ") + c.chat);
        EXPECT_EQ(serve->nick, c.serve);
        EXPECT_EQ(serve->window->name, std::string("Serve ") + c.serve);
        EXPECT_EQ(other->nick, "bob");
        EXPECT_EQ(bob_chat->nick, "bob");
        EXPECT_EQ(bob_chat->window->name, "Chat bob");
    }
    // The transfer windows' To and From lines and captions name the new nick.
    auto nick_line = [](DccTransfer* t) {
        auto* label = t->window->hwnd->findChild<QLabel*>("107", Qt::FindDirectChildrenOnly);
        return label ? label->text().toStdString() : std::string("(none)");
    };
    test_drain_events();
    EXPECT_EQ(nick_line(send), "zoe");
    EXPECT_EQ(nick_line(get), "amelia");
    EXPECT_EQ(nick_line(other), "bob");
    EXPECT_NE(get->window->hwnd->windowTitle().toStdString().find("Get amelia g.txt"), std::string::npos);
    // The captions follow, with the peer's address where it is known.
    EXPECT_EQ(chat->window->hwnd->windowTitle().toStdString(), "Chat zoe (amy@home.example)");
    EXPECT_EQ(serve->window->hwnd->windowTitle().toStdString(), "Serve fay");
    // The windows are found by their new names.
    EXPECT_EQ(win_find_by_name("Chat zoe", conn), chat->window);
    EXPECT_EQ(win_find_by_name("Serve fay", conn), serve->window);
    EXPECT_EQ(win_find_by_name("Chat amy", conn), nullptr);
}

}  // namespace

// Every command word starting with "dcc" reaches the DCC command first, but
// only "dcc" itself is one: a server's DCCALLOW goes out as typed, and an
// unknown word after "dcc" stays an error that sends nothing.
TEST_F(DccWordsTest, OnlyTheWordDccIsTheDccCommand)
{
    struct Case {
        const char* line;
        const char* sent;  // the one line the server gets; null: none
    } cases[] = {
        {"/dccallow +bob", "DCCALLOW +bob\n"},
        {"/DCCALLOW", "DCCALLOW\n"},
        {"/dccx 1 2", "DCCX 1 2\n"},
        {"/dcc nosuchword", nullptr},
        {"/DCC", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        wire.clear();
        script_error_clear();
        run(c.line);
        QCoreApplication::processEvents();
        if (c.sent) {
            EXPECT_EQ(wire.lines(), std::vector<std::string>{c.sent});
            EXPECT_FALSE(script_error_pending());
        } else {
            EXPECT_TRUE(wire.lines().empty()) << wire.lines()[0];
        }
    }
}
