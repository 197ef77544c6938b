// Channel commands: /join, /part, /partall and /hop.
#include "irc/chat_test_support.h"

#include "commands/channel_commands.h"
#include "commands/member_commands.h"
#include "tools/channels_list.h"

#include <QEvent>

namespace {

std::vector<WindowRecord*> closed;

// The windows the program closed: each test window's close event, in order.
class CloseWatch : public QObject {
public:
    CloseWatch(QObject* parent, WindowRecord* rec) : QObject(parent), rec_(rec) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed.push_back(rec_);
        return false;
    }

private:
    WindowRecord* rec_;
};

class ChannelCmds : public ChatLink {
protected:
    void SetUp() override
    {
        ChatLink::SetUp();
        closed.clear();
    }
    void TearDown() override
    {
        ChatLink::TearDown();
        closed.clear();
    }
    WindowRecord* open(const std::string& name, int type = kWinChannel, int subtype = 0)
    {
        WindowRecord* rec = ChatLink::open(name, type, subtype);
        QWidget* w = rec->hwnd.get();
        w->installEventFilter(new CloseWatch(w, rec));
        return rec;
    }
};

TEST_F(ChannelCmds, JoinSendsChannelsWithKeysOrActivatesAJoinedWindow)
{
    WindowRecord* joined = open("#here");
    struct Case {
        std::vector<std::string> tokens;
        int result;
        const char* sent;
    } cases[] = {
        {{"join", "#a,#b", "k1,k2"}, 1, "JOIN #a,#b k1,k2\n"},
        {{"join", "-x", "#a"}, 1, "JOIN #a\n"},
        {{"join", "#here"}, 1, nullptr},   // already on it
        {{"join"}, 0, nullptr},
        {{"join", "-i"}, 1, nullptr},      // no invitation: note, success
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.size() > 1 ? c.tokens[1] : c.tokens[0]);
        wire.clear();
        EXPECT_EQ(run(c.tokens, cmd_join), c.result);
        if (c.sent) {
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0], c.sent);
        } else {
            EXPECT_TRUE(sent().empty());
        }
    }
    EXPECT_EQ(joined->chan_state, 0);
    ASSERT_FALSE(chat_shown.empty());
    EXPECT_EQ(chat_shown.back().text, "* /join: Kanal Yok");
    irc_state(conn)->last_invite = "#inv";
    wire.clear();
    EXPECT_EQ(run({"join", "-i"}, cmd_join), 1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], "JOIN #inv\n");
    EXPECT_TRUE(irc_state(conn)->last_invite.empty());
}

TEST_F(ChannelCmds, PartWithMessageCurrentWindowAndOffline)
{
    WindowRecord* chan = open("#k");
    struct Case {
        std::vector<std::string> tokens;
        WindowRecord* current;
        int connected;
        int result;
        const char* sent;
        bool closes;
    } cases[] = {
        {{"part", "#k", "bye", "all"}, nullptr, 1, 1, "PART #k :bye all\n", false},
        {{"part"}, chan, 1, 1, "PART #k\n", false},
        {{"part", "see", "you"}, chan, 1, 1, "PART #k :see you\n", false},
        {{"part"}, nullptr, 1, 0, nullptr, false},
        {{"part", "#k"}, nullptr, 0, 1, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.size());
        wire.clear();
        closed.clear();
        chat_current = c.current;
        conn->connected = c.connected;
        EXPECT_EQ(run(c.tokens, cmd_part), c.result);
        if (c.sent) {
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0], c.sent);
        } else {
            EXPECT_TRUE(sent().empty());
        }
        EXPECT_EQ(closed.size(), c.closes ? 1u : 0u);
    }
}

TEST_F(ChannelCmds, PartLinesNeverGoOutEmpty)
{
    const std::string msg(420, 'm');
    auto sh = [](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += "ş";
        return s;
    };
    struct Case {
        const char* what;
        std::vector<std::string> channels;
        std::string message;
        std::vector<std::string> lines;
    } cases[] = {
        {"batched", {"#a", "#b"}, "bye", {"PART #a,#b :bye\n"}},
        {"no message", {"#a"}, "", {"PART #a\n"}},
        {"none", {}, "bye", {}},
        {"message leaves no room", {"#a", "#b"}, msg, {"PART #a :" + msg + "\n", "PART #b :" + msg + "\n"}},
        // ":me!~u@h.example " and the line must stay within 510 bytes: the
        // letters past it go, each letter whole.
        {"reason too long for a line", {"#a", "#b"}, sh(300), {"PART #a :" + sh(242) + "\n", "PART #b :" + sh(242) + "\n"}},
        {"reason that just fits", {"#a"}, sh(241) + "xx", {"PART #a :" + sh(241) + "xx\n"}},
    };
    conn->own_address = "~u@h.example";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chat_part_lines(c.channels, c.message, conn), c.lines);
    }
}

TEST_F(ChannelCmds, PartallBatchesAndClosesLeftWindows)
{
    for (int i = 0; i < 40; ++i) open("#a-rather-long-channel-name-" + std::to_string(i));
    WindowRecord* left = open("#left");
    left->chan_left = 1;
    EXPECT_EQ(run({"partall", "bye"}, cmd_partall), 1);
    ASSERT_GT(sent().size(), 1u);
    for (const std::string& l : sent()) {
        EXPECT_EQ(l.rfind("PART #", 0), 0u);
        EXPECT_EQ(l.substr(l.size() - 6), " :bye\n");
        EXPECT_LE(l.size(), 400u + 6u);
        EXPECT_EQ(l.find("#left"), std::string::npos);
    }
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], left);
    EXPECT_EQ(chat_shown.back().text, "* Bütün Kanallardan Çıkıldı...");
}

// /partall's note goes to the window it was typed in, or to the status
// window when that window was closed by it (or is none).
TEST_F(ChannelCmds, PartallNoteGoesWhereItCanBeSeen)
{
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    struct Case {
        const char* what;
        int connected;
        bool from_channel;
        bool from_query;
        bool in_status;
        const char* note;
    } cases[] = {
        {"connected, typed in a channel", 1, true, false, false, "* Bütün Kanallardan Çıkıldı..."},
        {"connected, typed in a query", 1, false, true, false, "* Bütün Kanallardan Çıkıldı..."},
        {"offline: the channel closes", 0, true, false, true, "* Bütün Kanallar Kapatıldı..."},
        {"offline, typed in a query", 0, false, true, false, "* Bütün Kanallar Kapatıldı..."},
        {"no window", 1, false, false, true, "* Bütün Kanallardan Çıkıldı..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRecord* chan = open("#c");
        conn->connected = c.connected;
        chat_current = c.from_channel ? chan : c.from_query ? query : nullptr;
        chat_shown.clear();
        EXPECT_EQ(run({"partall"}, cmd_partall), 1);
        ASSERT_EQ(chat_shown.size(), 1u);
        EXPECT_EQ(chat_shown[0].text, c.note);
        EXPECT_EQ(chat_shown[0].rec, c.in_status ? status : chat_current);
        chan->type = kWinStatus + 100;  // out of the way of the next case
    }
    chat_current = nullptr;
    conn->connected = 1;
}

TEST_F(ChannelCmds, HopPartsAndJoinsAgainWithTheKey)
{
    WindowRecord* chan = open("#a");
    chan->chan_key = "sekret";
    chat_current = chan;
    EXPECT_EQ(run({"hop"}, cmd_hop), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"PART #a\n", "JOIN #a sekret\n"}));
    EXPECT_EQ(chan->chan_state, 1);
    ASSERT_EQ(chat_shown.size(), 1u);
    EXPECT_EQ(chat_shown[0].text, "* Tekrar Girilmeye Çalışılıyor...");
    wire.clear();
    EXPECT_EQ(run({"hop"}, cmd_hop), 1);  // already joining
    EXPECT_TRUE(sent().empty());
    chan->chan_state = 0;
    EXPECT_EQ(run({"hop", "#b", "moving"}, cmd_hop), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"PART #a :moving\n", "JOIN #b\n"}));
    conn->connected = 0;
    wire.clear();
    EXPECT_EQ(run({"hop"}, cmd_hop), 0);
    EXPECT_TRUE(sent().empty());
}

// /hop #channel from a window that is no channel (or with -c from another
// channel) hops that channel's own window; a channel without a window is
// joined; nothing is left for the current channel.
TEST_F(ChannelCmds, HopNamingAChannelWindowHopsThatChannel)
{
    conn->own_address = "~u@h.example";
    WindowRecord* a = open("#a");
    WindowRecord* b = open("#b");
    b->chan_key = "k";
    WindowRecord* query = open("bob", kWinQuery, kQueryPrivate);
    struct Case {
        WindowRecord* current;
        std::vector<std::string> tokens;
        std::vector<std::string> lines;
    } cases[] = {
        {query, {"hop", "#b"}, {"PART #b\n", "JOIN #b k\n"}},
        {status, {"hop", "#B", "bye"}, {"PART #b :bye\n", "JOIN #b k\n"}},
        {query, {"hop", "#new"}, {"JOIN #new\n"}},
        {a, {"hop", "-c", "#b"}, {"PART #b\n", "JOIN #b k\n"}},
        {a, {"hop", "#b"}, {"PART #a\n", "JOIN #b\n"}},
        // A reason past the server's line goes cut.
        // (":me!~u@h.example " and "PART #a :" leave 484 bytes.)
        {a, {"hop", "#b", std::string(600, 'm')}, {"PART #a :" + std::string(484, 'm') + "\n", "JOIN #b\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.back());
        a->chan_state = b->chan_state = 0;
        chat_current = c.current;
        wire.clear();
        EXPECT_EQ(run(c.tokens, cmd_hop), 1);
        EXPECT_EQ(sent(), c.lines);
    }
    chat_current = query;
    wire.clear();
    EXPECT_EQ(run({"hop"}, cmd_hop), 0) << "no channel to hop";
    EXPECT_TRUE(sent().empty());
}

}  // namespace

// /list with filter words asks for the bounds and match text they give (the
// LIST parameters follow the server's kind); the channels list dialog's own
// filter, which a bare /list takes, stays as it was.
TEST_F(ChannelCmds, ListFilterWordsShapeTheRequestAndLeaveTheDialogsFilter)
{
    const ChannelListFilter saved = chanlist_defaults;
    conn->registered = 1;  // a list is asked for after the logon
    struct Case {
        std::vector<std::string> tokens;
        int server_flags;
        const char* elist;  // null: no ELIST announced
        const char* line;
        int min, max;
        const char* match;
    } cases[] = {
        {{"list"}, kServerPlusChannels, nullptr, "LIST >2,<51\n", 3, 50, ""},
        {{"list", ">10", "<100"}, kServerPlusChannels, nullptr, "LIST >10,<100\n", 11, 99, ""},
        {{"list", "-min", "5", "-max", "20"}, kServerPlusChannels, nullptr, "LIST >4,<21\n", 5, 20, ""},
        {{"list", ">", "7"}, kServerPlusChannels, nullptr, "LIST >7,<10000\n", 8, 9999, ""},
        {{"list", "<0"}, kServerPlusChannels, nullptr, "LIST <10000\n", 0, 9999, ""},
        {{"list", "-max", "x", "<99999999999"}, kServerPlusChannels, nullptr, "LIST <10000\n", 0, 9999, ""},
        {{"list", "#kest"}, kServerPlusChannels, nullptr, "LIST #kest\n", 0, 9999, ""},
        {{"list", "*chat*"}, kServerOperModesAa, nullptr, "LIST <10000,*chat*\n", 0, 9999, "chat"},
        {{"list", ">1", "a", "b"}, kServerOperModesAa, nullptr, "LIST >1,<10000,*a*\n", 2, 9999, "a b"},
        {{"list", "c>5", "T<9", "*linux*"}, 0, "CMTU", "LIST <10000,C>5,T<9,*linux*\n", 0, 9999, "*linux*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chanlist_defaults = ChannelListFilter{};
        chanlist_defaults.min_users = 3;
        chanlist_defaults.max_users = 50;
        chanlist_defaults.match_words = c.tokens.size() > 1 ? "kept" : "";
        const ChannelListFilter dialog = chanlist_defaults;
        conn->server_flags = c.server_flags;
        irc_state(conn)->elist_given = c.elist ? 1 : 0;
        irc_state(conn)->elist = c.elist ? c.elist : "";
        conn->chanlist_busy = 0;
        wire.clear();
        EXPECT_EQ(run(c.tokens, cmd_list), 1) << script_error_state.text;
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], c.line);
        const ChannelListFilter& used = chanlist_state(conn).filter;
        EXPECT_EQ(used.min_users, c.min);
        EXPECT_EQ(used.max_users, c.max);
        EXPECT_EQ(used.match_words, c.match);
        EXPECT_EQ(chanlist_defaults.min_users, dialog.min_users);
        EXPECT_EQ(chanlist_defaults.max_users, dialog.max_users);
        EXPECT_EQ(chanlist_defaults.match_words, dialog.match_words);
    }
    conn->chanlist_busy = 0;
    chanlist_defaults = saved;
}

// "/list stop" stops a list that is arriving and nothing else: typed once
// too often, after the list's end, it asked the server for a whole new
// list filtered by the word "stop", which emptied the window and wrote
// over the saved list file.
TEST_F(ChannelCmds, ListStopWithNoListRunningAsksNothing)
{
    conn->registered = 1;
    struct Step {
        std::vector<std::string> tokens;
        int busy;             // the listing state before the command
        const char* sent;     // null: nothing goes out
    } steps[] = {
        {{"list", "stop"}, 0, nullptr},
        {{"list", "STOP"}, 0, nullptr},
        {{"list", "stop"}, 2, "LIST stop\n"},
        {{"list", "stop"}, 2, nullptr},   // sent once per list
        {{"list", "Stop"}, 0, nullptr},
    };
    conn->chanlist_stop_sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tokens[1] + " " + std::to_string(s.busy));
        conn->chanlist_busy = s.busy;
        wire.clear();
        EXPECT_EQ(run(s.tokens, cmd_list), 1) << script_error_state.text;
        EXPECT_EQ(sent(), s.sent ? std::vector<std::string>{s.sent} : std::vector<std::string>{});
        EXPECT_EQ(conn->chanlist_busy, s.busy);
    }
    conn->chanlist_busy = 0;
    conn->chanlist_stop_sent = 0;
}

// /pop and /pvoice look for the user's own rank under the nick in use: the
// alternative nick when the main one was taken at the logon. An op under
// the alternative nick gives op; the main nick, not in use, counts for
// nothing, and the other way round.
TEST_F(ChannelCmds, PopLooksForTheOwnRankUnderTheNickInUse)
{
    const int op = nicklist_prefix_bit(conn, '@');
    ASSERT_NE(op, 0);
    conn->live_identity[3] = "alt";
    struct Case {
        const char* name;
        int nick_index;
        const char* channel;
        const char* op_nick;  // the nick holding op there
        std::vector<std::string> sent;
    } const cases[] = {
        {"alternative in use and op", 1, "#a", "alt", {"MODE #a +o kisi\n"}},
        {"alternative in use, the main nick op", 1, "#b", "me", {}},
        {"main in use and op", 0, "#c", "me", {"MODE #c +o kisi\n"}},
        {"main in use, the alternative nick op", 0, "#d", "alt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord* chan = open(c.channel);
        for (const char* n : {"me", "alt", "kisi"})
            nicklist_update(n, chan, kNickAddOrChange, std::string(n) == c.op_nick ? op : 0);
        conn->nick_index = c.nick_index;
        wire.clear();
        chat_shown.clear();
        chat_current = chan;
        EXPECT_EQ(run({"pop", "0", c.channel, "kisi"}, cmd_pop), 1);
        EXPECT_EQ(sent(), c.sent);
        // Refused: the window says the user is not an op there.
        EXPECT_EQ(chat_shown.size(), c.sent.empty() ? 1u : 0u);
    }
    chat_current = nullptr;
    conn->nick_index = 0;
}
