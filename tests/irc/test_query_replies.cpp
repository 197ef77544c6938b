// WHOIS, away, USERHOST, WHO, LINKS and error replies: where each goes and
// what state it leaves on the connection.
#include "chat_test_support.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "tools/play_queue.h"
#include "core/options.h"
#include "core/string_list.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/link/close.h"
#include "irc/lists/address_list.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/query_replies.h"
#include "model/nick_list.h"
#include "support/test_support.h"
#include "support/irc_probes.h"

namespace {

struct Printed {
    QWidget* window;
    std::string text;
    int before, after;  // 1 when a separator was stored right before / after it
};

// The lines the print path stored since the last clear, in the order stored,
// each with the separators stored around it in its window. clear() gives every
// window of the test a line when it has none or ends with a separator, so
// that a separator asked before a reply shows.
class StoredReplies {
public:
    void start(std::vector<WindowRecord*>* windows)
    {
        windows_ = windows;
        recorder_.emplace();
        clear();
    }
    void stop()
    {
        recorder_.reset();
        windows_ = nullptr;
    }
    void clear()
    {
        for (WindowRecord* rec : *windows_)
            if (!rec->lines || rec->lines->prev->text == "-") line_append(rec, "start", 0, 0, 0);
        recorder_->clear();
    }
    std::size_t size() const { return list().size(); }
    Printed operator[](std::size_t i) const { return list().at(i); }

private:
    std::vector<Printed> list() const
    {
        const std::vector<PrintedLine>& all = recorder_->lines;
        auto separator_next = [&all](std::size_t from, int step, WindowRecord* rec) {
            for (std::size_t j = from; j < all.size(); j += static_cast<std::size_t>(step))
                if (all[j].rec == rec) return all[j].separator ? 1 : 0;
            return 0;
        };
        std::vector<Printed> out;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].separator) continue;
            const int before = i > 0 ? separator_next(i - 1, -1, all[i].rec) : 0;
            out.push_back({all[i].rec->hwnd.get(), all[i].text, before, separator_next(i + 1, 1, all[i].rec)});
        }
        return out;
    }

    std::vector<WindowRecord*>* windows_ = nullptr;
    std::optional<PrintedLines> recorder_;
};
StoredReplies printed;

class QueryReplies : public ChatLink {
protected:
    void SetUp() override
    {
        ChatLink::SetUp();
        query_replies_install();
        saved_whois_opt = opt(OPT_WHOIS_IN_ACTIVE);
        printed.start(&windows);
        opt_set(OPT_WHOIS_IN_ACTIVE, 1);
    }
    void TearDown() override
    {
        opt_set(OPT_WHOIS_IN_ACTIVE, saved_whois_opt);
        printed.stop();
        ChatLink::TearDown();
    }
    int saved_whois_opt = 0;
};

TEST_F(QueryReplies, WhoisLinesGoToTheAskingWindowWithTheirTexts)
{
    WindowRecord* asker = open("#ask");
    irc_note_whois(asker->hwnd, "bob", nullptr, conn);
    struct Case {
        const char* line;
        const char* text;
        int before, after;
    } cases[] = {
        {":srv 311 me bob ~b host.example * :Bob Real", "bob Kimlik Bilgisi: ~b@host.example * Bob Real", 1, 0},
        {":srv 312 me bob irc.example :A server", "bob Bağlı Olduğu Server: irc.example A server", 0, 0},
        {":srv 319 me bob :@#a +#b", "bob Bulunduğu Kanallar: @#a +#b", 0, 0},
        {":srv 313 me bob :is an IRC operator", "bob is an IRC operator", 0, 0},
        {":srv 330 me bob bobacct :is logged in as", "bob is logged in as bobacct", 0, 0},
        {":srv 317 me bob 3661 :seconds idle", "bob Idle süresi: 1hr 1min 1sec", 0, 0},
        {":srv 318 me bob :End of /WHOIS list.", "bob End of /WHOIS list.", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        printed.clear();
        feed(c.line);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].window, asker->hwnd.get());
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].before, c.before);
        EXPECT_EQ(printed[0].after, c.after);
    }
    // The end took the note: the next reply about bob goes to the status route.
    printed.clear();
    feed(":srv 311 me bob ~b host.example * :Bob Real");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].window, asker->hwnd.get());
}

// The topic of the last channels-list entry handed over.
std::string& entry_seen()
{
    static std::string topic;
    return topic;
}

// An idle time below zero or a sign-on number no date can be made of (a
// server's bad count, a forged reply) shows as no idle time and no sign-on
// part: the idle time came out as the rest of an hour ("59mins 55secs" for
// -5) and the sign-on part as an empty date.
TEST_F(QueryReplies, IdleLineShowsNoIdleForANegativeCountAndNoEmptyDate)
{
    WindowRecord* asker = open("#ask");
    irc_note_whois(asker->hwnd, "bob", nullptr, conn);
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {":srv 317 me bob -5 :seconds idle", "bob Idle süresi: 0secs"},
        {":srv 317 me bob -1 :seconds idle", "bob Idle süresi: 0secs"},
        {":srv 317 me bob -3661 :seconds idle", "bob Idle süresi: 0secs"},
        {":srv 317 me bob 0 :seconds idle", "bob Idle süresi: 0secs"},
        {":srv 317 me bob 60 :seconds idle", "bob Idle süresi: 1min"},
        {":srv 317 me bob 60 99999999999999999999999 :seconds idle, signon time", "bob Idle süresi: 1min"},
        {":srv 317 me bob 60 -100 :seconds idle, signon time", "bob Idle süresi: 1min"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            printed.clear();
            feed(c.line);
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].window, asker->hwnd.get());
            EXPECT_EQ(printed[0].text, c.text);
        }
    }
    // A sign-on time that makes a date still gets its part.
    printed.clear();
    feed(":srv 317 me bob 60 1700000000 :seconds idle, signon time");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text.rfind("bob Idle süresi: 1min, Bağlandığı zaman: ", 0), 0u) << printed[0].text;
    EXPECT_GT(printed[0].text.size(), std::string("bob Idle süresi: 1min, Bağlandığı zaman: ").size());
}

// Terminal colour sequences in a whois user line, an away text, a topic
// reply and a channels-list entry become control codes while the ANSI
// option is on, and are left as they came while it is off.
TEST_F(QueryReplies, RepliesTurnTerminalColoursIntoCodesWhileTheOptionIsOn)
{
    const int ansi_was = opt(OPT_ANSI_COLOURS);
    WindowRecord* chan = open("#t");
    auto* entry_was = query_chanlist_entry;
    query_chanlist_entry = [](const std::string&, const std::string&, const std::string& topic, Connection*) {
        entry_seen() = topic;
    };
    const std::string esc = "\x1b";
    for (int ansi : {1, 0}) {
        SCOPED_TRACE(ansi);
        opt_set(OPT_ANSI_COLOURS, ansi);
        const std::string red = ansi ? "\x03" "04red" : esc + "[31mred";
        printed.clear();
        feed(":srv 311 me bob ~b host.example * :" + esc + "[31mred");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, "bob Kimlik Bilgisi: ~b@host.example * " + red);
        printed.clear();
        feed(":srv 318 me bob :End of /WHOIS list.");
        printed.clear();
        feed(":srv 301 me bob :" + esc + "[31mred");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text.substr(printed[0].text.size() - red.size()), red);
        feed(":srv 332 me #t :" + esc + "[31mred");
        EXPECT_EQ(chan->topic, red);
        entry_seen().clear();
        feed(":srv 322 me #t 5 :" + esc + "[31mred");
        EXPECT_EQ(entry_seen(), red);
    }
    query_chanlist_entry = entry_was;
    opt_set(OPT_ANSI_COLOURS, ansi_was);
}

TEST_F(QueryReplies, ActiveFlagsFollowUserEndAndAwayLines)
{
    struct Case {
        std::vector<const char*> lines;
        int whois, whowas;
    } cases[] = {
        {{":srv 311 me bob u h * :r"}, 1, 0},
        {{":srv 311 me bob u h * :r", ":srv 314 me bob u h * :r"}, 0, 1},
        {{":srv 314 me bob u h * :r", ":srv 369 me bob :End"}, 0, 0},
        {{":srv 311 me bob u h * :r", ":srv 301 me bob :gone"}, 0, 0},
        {{":srv 311 me bob u h * :r", ":srv 402 me bob :No such server"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        conn->state_slots.reset(query_reply_slot);
        for (const char* l : c.lines) feed(l);
        EXPECT_EQ(query_reply_state(conn)->whois_active, c.whois);
        EXPECT_EQ(query_reply_state(conn)->whowas_active, c.whowas);
    }
}

TEST_F(QueryReplies, AwayRepliesSetAndClearTheAwayState)
{
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        int away;
        bool text_cleared;
    } cases[] = {
        {"now away", {":srv 306 me :You have been marked as being away"}, 1, false},
        {"back again", {":srv 306 me :away", ":srv 305 me :You are no longer marked as being away"}, 0, true},
        {"301 about ourselves", {":srv 301 me me :lunch"}, 1, false},
        {"301 about another nick", {":srv 301 me bob :lunch"}, 0, false},
        {"301 about ourselves in a WHOWAS", {":srv 314 me me u h * :r", ":srv 301 me me :lunch"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn->state_slots.reset(query_reply_slot);
        conn->away_text = "old reason";
        for (const char* l : c.lines) feed(l);
        EXPECT_EQ(query_is_away(conn), c.away);
        EXPECT_EQ(conn->away_text.empty(), c.text_cleared);
    }
    // Speaking clears it once.
    feed(":srv 306 me :away");
    EXPECT_EQ(query_take_away(conn), 1);
    EXPECT_EQ(query_take_away(conn), 0);
    // A new link to the server starts back, and so does a second one.
    feed(":srv 306 me :away");
    irc_state_new_link(conn);
    EXPECT_EQ(query_is_away(conn), 0);
    irc_state_new_link(conn);
    EXPECT_EQ(query_is_away(conn), 0);
}

TEST_F(QueryReplies, AwayLineInsideAWhoisHasNoSeparators)
{
    feed(":srv 301 me bob :lunch");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "bob Meşgul Durumu: lunch");
    EXPECT_EQ(printed[0].before + printed[0].after, 2);
    printed.clear();
    feed(":srv 311 me bob u h * :r");
    feed(":srv 301 me bob :lunch");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1].before + printed[1].after, 0);
}

TEST_F(QueryReplies, NoSuchNickGoesToAnOpenQueryOnly)
{
    WindowRecord* q = open("Bob", kWinQuery, kQueryPrivate);
    feed(":srv 401 me bob :No such nick/channel");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].window, q->hwnd.get());
    EXPECT_EQ(printed[0].text, "No such nick/channel");
    EXPECT_TRUE(chat_status.empty());
    // Without a query window the whole reply goes to the routed window.
    printed.clear();
    feed(":srv 401 me carl :No such nick/channel");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "carl No such nick/channel");
    EXPECT_EQ(printed[0].after, 1);
}

// A WHOIS of a nick nobody has: the servers answer "no such nick" and then
// the end line. Both go to the window that asked, and the end takes the
// note: a later reply goes the status route again. WHOWAS alike.
TEST_F(QueryReplies, NoSuchNickAndTheEndAfterItGoToTheAskingWindow)
{
    WindowRecord* asker = open("#ask");
    struct Case {
        const char* absent;
        const char* end;
    } cases[] = {
        {":srv 401 me ghost :No such nick", ":srv 318 me ghost :End of /WHOIS list."},
        {":srv 401 me GHOST :No such nick", ":srv 318 me ghost :End of /WHOIS list."},
        {":srv 406 me ghost :There was no such nickname", ":srv 369 me ghost :End of WHOWAS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.absent);
        irc_note_whois(asker->hwnd, "ghost", nullptr, conn);
        printed.clear();
        feed(c.absent);
        feed(c.end);
        ASSERT_EQ(printed.size(), 2u);
        EXPECT_EQ(printed[0].window, asker->hwnd.get());
        EXPECT_EQ(printed[1].window, asker->hwnd.get());
        EXPECT_EQ(irc_pending_whois(conn), nullptr);
        printed.clear();
        feed(":srv 311 me ghost u h * :Ghost");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_NE(printed[0].window, asker->hwnd.get());
    }
}

// A reply that a nick or channel cannot be reached drops the play requests
// queued for it, the one playing included; those for other targets stay.
TEST_F(QueryReplies, UnreachableTargetsLeaveThePlayQueue)
{
    play_queue_install();
    // A folder of this run alone: the test programs run side by side.
    TempDir tmp("kest_play_unreachable");
    ASSERT_TRUE(tmp.made());
    const std::string file = tmp.path + "play.txt";
    {
        std::ofstream out(file);
        out << "one\ntwo\n";
    }
    CommandCall call;
    for (const char* target : {"#a", "bob", "#gone", "carl", "dan"}) {
        call.tokens = {"play", target, file, "100000"};
        call.conn = conn;
        ASSERT_EQ(cmd_play(call), kScriptDone) << target;
    }
    ASSERT_EQ(static_cast<int>(play_queue_items(conn).size()), 5);
    struct Case {
        const char* line;
        int left;
    } cases[] = {
        {":srv 401 me bob :No such nick/channel", 4},
        {":srv 401 me bob :No such nick/channel", 4},  // nothing more for bob
        {":srv 403 me #gone :No such channel", 3},
        {":srv 404 me carl :Cannot send to nick", 2},
        {":srv 442 me dan :You're not on that channel", 2},  // not a missing target
        {":srv 401 me #a :No such nick/channel", 1},  // the request playing ends too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        EXPECT_EQ(static_cast<int>(play_queue_items(conn).size()), c.left);
    }
    play_stop_all(conn);
}

TEST_F(QueryReplies, UserhostFeedsTheAddressListOnlyForSharedNicks)
{
    WindowRecord* chan = open("#c");
    nicklist_update("ann", chan, kNickAddOrChange, 1);
    ial_init(conn);
    ial_set_on(1, conn);
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {":srv 302 me :ann*=+a@h.example out=-o@x.example", "userhost: ann*=+a@h.example out=-o@x.example"},
        {":srv 302 me :", "userhost: Kullanıcı Bulunamadı "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        feed(c.line);
        ASSERT_EQ(chat_status.size(), 1u);
        EXPECT_EQ(chat_status[0], c.shown);
    }
    EXPECT_EQ(ial_count(conn), 1);
    std::string out;
    EXPECT_EQ(ial_query("ann!*@*", "", 1, "", 1, out, conn), 1);
    EXPECT_EQ(out, "ann!a@h.example");
}

TEST_F(QueryReplies, WhoLinesHonourThePendingMaskUntilTheEnd)
{
    open("#w");
    const std::string mask = "*!*@*.good";
    irc_note_who("#w", &mask, conn);
    struct Case {
        const char* line;
        const char* shown;  // null: filtered out
    } cases[] = {
        {":srv 352 me #w u1 a.good srv n1 H :0 Real One", "#w n1 H u1@a.good :0 Real One"},
        {":srv 352 me #w u2 b.bad srv n2 H@ :0 Real Two", nullptr},
        {":srv 352 me #other u2 b.bad srv n2 H :0 Two", "#other n2 H u2@b.bad :0 Two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        feed(c.line);
        if (c.shown) {
            ASSERT_EQ(chat_status.size(), 1u);
            EXPECT_EQ(chat_status[0], c.shown);
        } else {
            EXPECT_TRUE(chat_status.empty());
        }
    }
    feed(":srv 315 me #w :End of /WHO list.");
    EXPECT_EQ(irc_pending_who(conn), nullptr);
    chat_status.clear();
    feed(":srv 352 me #w u2 b.bad srv n2 H :0 Real Two");  // the filter is gone
    EXPECT_EQ(chat_status.size(), 1u);
}

TEST_F(QueryReplies, LinksAreCollectedNewestFirstAndHandedOver)
{
    static std::vector<std::string> got;
    got.clear();
    int listener = links_received.add(kLinksReceivedWindow, [](StringNode*& list, Connection*) {
        for (StringNode* n = list; n; n = n->next) got.push_back(n->text);
    });
    feed(":srv 364 me a.example hub.example :1 First");
    feed(":srv 364 me b.example hub.example :2 Second");
    EXPECT_EQ(chat_status, std::vector<std::string>{"Linkler Bakılıyor..."});
    feed(":srv 365 me * :End of /LINKS list.");
    EXPECT_EQ(got, (std::vector<std::string>{"b.example,hub.example,2 Second", "a.example,hub.example,1 First"}));
    EXPECT_EQ(query_reply_state(conn)->links_list, nullptr);
    // A second batch starts a fresh list and a fresh heading.
    got.clear();
    chat_status.clear();
    feed(":srv 364 me c.example hub.example :1 Third");
    feed(":srv 365 me * :End");
    EXPECT_EQ(got, std::vector<std::string>{"c.example,hub.example,1 Third"});
    EXPECT_EQ(chat_status.front(), "Linkler Bakılıyor...");
    links_received.remove(listener);
}

// A link that closes in the middle of a LINKS reply leaves no half list
// behind: the next reply, on the next link, shows only its own servers,
// whether the next attempt or the close itself is seen first.
TEST_F(QueryReplies, ALinkClosedMidLinksStartsTheNextReplyAfresh)
{
    static std::vector<std::string> got;
    int listener = links_received.add(kLinksReceivedWindow, [](StringNode*& list, Connection*) {
        for (StringNode* n = list; n; n = n->next) got.push_back(n->text);
    });
    for (int stage : {2, 0}) {
        SCOPED_TRACE(stage);
        got.clear();
        feed(":srv 364 me old.example old.example :0 cut short");
        conn_reset_stage(stage, conn);
        EXPECT_EQ(query_reply_state(conn)->links_list, nullptr);
        chat_status.clear();
        feed(":srv 364 me new.example new.example :0 fresh");
        EXPECT_EQ(chat_status, std::vector<std::string>{"Linkler Bakılıyor..."});
        feed(":srv 365 me * :End");
        EXPECT_EQ(got, std::vector<std::string>{"new.example,new.example,0 fresh"});
    }
    // A stage seen with no reply under way changes nothing.
    got.clear();
    conn_reset_stage(2, conn);
    feed(":srv 365 me * :End");
    EXPECT_TRUE(got.empty());
    links_received.remove(listener);
}

// Every entry of a batch is matched as a mask against the others when the
// tree is laid out: a hostile server's flood of masked names is cut at a
// thousand entries, the first ones kept.
TEST_F(QueryReplies, ABatchOfLinksIsCutAtAThousandEntries)
{
    static std::vector<std::string> got;
    got.clear();
    int listener = links_received.add(kLinksReceivedWindow, [](StringNode*& list, Connection*) {
        for (StringNode* n = list; n; n = n->next) got.push_back(n->text);
    });
    const std::string masked = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    for (int i = 0; i < 1500; ++i)
        feed(":srv 364 me " + masked + std::to_string(i) + " " + std::string(200, 'a') + " :1 x");
    feed(":srv 365 me * :End of /LINKS list.");
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.front(), masked + "999," + std::string(200, 'a') + ",1 x");
    EXPECT_EQ(got.back(), masked + "0," + std::string(200, 'a') + ",1 x");
    // The next batch starts empty again.
    got.clear();
    feed(":srv 364 me one.example one.example :0 root");
    feed(":srv 365 me * :End");
    EXPECT_EQ(got, std::vector<std::string>{"one.example,one.example,0 root"});
    links_received.remove(listener);
}

// An entry is "server,uplink,hops info": a reply that names no server, or a
// server or uplink with a comma (which no server name has), would shift the
// fields, so that an empty name became the root of the tree or the uplink
// and hop count took the server's pieces. Such replies are left out; the
// rest of the batch, the info text with its commas and a missing uplink
// stay as they were.
TEST_F(QueryReplies, ALinksReplyThatNamesNoServerOrHoldsACommaIsLeftOut)
{
    static std::vector<std::string> got;
    got.clear();
    int listener = links_received.add(kLinksReceivedWindow, [](StringNode*& list, Connection*) {
        for (StringNode* n = list; n; n = n->next) got.push_back(n->text);
    });
    const struct {
        const char* line;
        const char* kept;  // nullptr: left out
    } cases[] = {
        {":srv 364 me", nullptr},
        {":srv 364 me :", nullptr},
        {":srv 364 me a,b,c d :0 commas", nullptr},
        {":srv 364 me ok.example d,e :1 commas in the uplink", nullptr},
        {":srv 364 me hub.example hub.example :0 Hub, the first", "hub.example,hub.example,0 Hub, the first"},
        {":srv 364 me lone.example", "lone.example,,"},
        {":srv 364 me çay.example hub.example :1 Çay", "çay.example,hub.example,1 Çay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        got.clear();
        chat_status.clear();
        feed(c.line);
        // The first reply of a batch opens it, whether or not it is kept.
        EXPECT_EQ(chat_status, std::vector<std::string>{"Linkler Bakılıyor..."});
        feed(":srv 365 me * :End of /LINKS list.");
        if (c.kept)
            EXPECT_EQ(got, std::vector<std::string>{c.kept});
        else
            EXPECT_TRUE(got.empty());
    }
    // Left-out replies in the middle of a batch take nothing from the rest.
    got.clear();
    feed(":srv 364 me hub.example hub.example :0 Hub");
    feed(":srv 364 me");
    feed(":srv 364 me x,y hub.example :1 X");
    feed(":srv 364 me leaf.example hub.example :1 Leaf");
    feed(":srv 365 me * :End");
    EXPECT_EQ(got, (std::vector<std::string>{"leaf.example,hub.example,1 Leaf", "hub.example,hub.example,0 Hub"}));
    links_received.remove(listener);
}

TEST_F(QueryReplies, ChannelErrorsGoToTheirWindow)
{
    WindowRecord* chan = open("#op");
    struct Case {
        const char* line;
        bool in_window;
        const char* text;
    } cases[] = {
        {":srv 482 me #op :You're NOT Channel Operator", true, "* me: you're not channel operator"},
        {":srv 482 me #none :You're not channel operator", false, "#none You're not channel operator"},
        {":srv 404 me #op :Cannot send to channel", true, "#op Cannot send to channel"},
        {":srv 345 #op a :invited", false, "a invited"},
        {":srv 322 me #chan 12 :a topic", false, "#chan 12 a topic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        printed.clear();
        chat_status.clear();
        feed(c.line);
        if (c.in_window) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].window, chan->hwnd.get());
            EXPECT_EQ(printed[0].text, c.text);
        } else if (c.text) {
            ASSERT_EQ(chat_status.size(), 1u);
            EXPECT_EQ(chat_status[0], c.text);
        }
    }
    // 345 with word 5 in a channel window.
    printed.clear();
    feed(":srv 345 #op x y z :list is done");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "* z list is done");
}

}  // namespace

namespace {

// A reply that lacks the words its handler needs is shown as any unnamed
// numeric: from word 3 when there is one, else from the trailing word (the
// whole line when it has none). Our own nick never leads the shown text.
TEST_F(QueryReplies, ShortRepliesAreShownAsUnnamedNumerics)
{
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {":srv 352 me #kanal u h s n", "#kanal u h s n"},
        {":srv 352 me #kanal u h s :çağrı yarım", "#kanal u h s çağrı yarım"},
        {":srv 330 me çağrı hesap", "çağrı hesap"},
        {":srv 317 me çağrı", "çağrı"},
        {":srv 312 me çağrı", "çağrı"},
        {":srv 319 me çağrı", "çağrı"},
        {":srv 322 me #kanal", "#kanal"},
        {":srv 311 me", "srv 311 me"},
        {":srv 301 me", "srv 301 me"},
        {":srv 401 me", "srv 401 me"},
        {":srv 404 me", "srv 404 me"},
        {":srv 482 me", "srv 482 me"},
        {":srv 366 me", "srv 366 me"},
        {":srv 313 me :yalnız metin", "yalnız metin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat_status.clear();
        feed(c.line);
        ASSERT_EQ(chat_status.size(), 1u);
        EXPECT_EQ(chat_status[0], c.text);
    }
}

}  // namespace
