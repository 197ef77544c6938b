// DCC peers of chats and receives: a looked-up host name reaches the chats
// and receives from that address that still show the address (and no
// others), and the next chat or receive from the same address takes the
// known name without a lookup of its own; a chat's link through the proxy
// is found by its key alone.
#include "dcc_window_fixture.h"

#include <string>

#include "app/child_widgets.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "irc/link/lookups.h"
#include "core/string_list.h"

namespace {

// The title the window's frame shows.
std::string caption(QWidget* hwnd)
{
    return win_shown_title(hwnd).toStdString();
}

}  // namespace

class DccChatPeerTest : public DccWindowTest {
protected:
    // A chat window with its session as an accepted request fills it.
    DccChat* open_chat(const std::string& nick, const std::string& ip, const std::string& shown, bool fserve = false)
    {
        WindowOpenRequest req;
        req.name = (fserve ? "Serve " : "Chat ") + nick;
        req.type = kWinQuery;
        req.subtype = fserve ? kQueryFserve : kQueryDccChat;
        req.conn = conn;
        QWidget* hwnd = win_open(req);
        WindowRecord* rec = hwnd ? win_record_of(hwnd) : nullptr;
        if (!rec)
            return nullptr;
        DccChat& c = rec->state_slots.get(dcc_chat_slot);
        c.window = rec;
        c.conn = conn;
        c.nick = nick;
        c.ip = ip;
        c.address = shown;
        c.fserve = fserve;
        c.state = kChatOpen;
        return &c;
    }
    DccTransfer* open_get(const std::string& nick, const std::string& ip, const std::string& shown)
    {
        DccTransfer* t = open_transfer(kDccGet, nick, "in.bin", 10);
        if (t) {
            t->address = ip;
            t->peer = shown;
        }
        return t;
    }
    void TearDown() override
    {
        dns_cancel_all();
        DccWindowTest::TearDown();
    }
};

TEST_F(DccChatPeerTest, LookedUpNameReachesOnlyWindowsThatStillShowTheAddress)
{
    struct ChatCase {
        const char* nick;
        const char* ip;
        const char* shown;
        bool fserve;
        const char* after;  // the shown name once the name of 10.0.0.1 came
    } chats[] = {
        {"alpha", "10.0.0.1", "10.0.0.1", false, "peer.example"},
        {"files", "10.0.0.1", "10.0.0.1", true, "peer.example"},
        {"viairc", "10.0.0.1", "user@10.0.0.1", false, "user@10.0.0.1"},  // an offer's user@host stays
        {"other", "10.0.0.2", "10.0.0.2", false, "10.0.0.2"},              // another address
        {"named", "10.0.0.1", "earlier.example", false, "earlier.example"},
    };
    std::vector<DccChat*> made;
    for (const ChatCase& c : chats) {
        made.push_back(open_chat(c.nick, c.ip, c.shown, c.fserve));
        ASSERT_TRUE(made.back());
    }
    DccTransfer* get = open_get("alpha", "10.0.0.1", "10.0.0.1");
    ASSERT_TRUE(get);

    dcc_peer_name_resolved(kDnsChatName, "10.0.0.1", "peer.example");
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(chats[i].nick);
        EXPECT_EQ(made[i]->address, chats[i].after);
    }
    EXPECT_EQ(caption(made[0]->window->hwnd.get()), "Chat alpha (peer.example)");
    EXPECT_EQ(caption(made[1]->window->hwnd.get()), "Serve files (peer.example)");
    // A chat's name is not a receive's: the get still shows the address.
    EXPECT_EQ(get->peer, "10.0.0.1");

    // The receive's own lookup, then a second answer for the same address:
    // what already shows a name keeps it.
    dcc_peer_name_resolved(kDnsGetName, "10.0.0.1", "peer.example");
    EXPECT_EQ(get->peer, "peer.example");
    dcc_peer_name_resolved(kDnsChatName, "10.0.0.1", "second.example");
    dcc_peer_name_resolved(kDnsGetName, "10.0.0.1", "second.example");
    EXPECT_EQ(made[0]->address, "peer.example");
    EXPECT_EQ(get->peer, "peer.example");

    // Names no host has are not taken.
    for (const std::string& bad : {std::string(), std::string("x@y"), std::string(300, 'n')}) {
        dcc_peer_name_resolved(kDnsChatName, "10.0.0.2", bad);
        EXPECT_EQ(made[3]->address, "10.0.0.2");
    }
}

TEST_F(DccChatPeerTest, KnownNameIsSharedWithoutANewLookup)
{
    DccChat* first = open_chat("alpha", "10.0.0.1", "peer.example");
    DccChat* second = open_chat("beta", "10.0.0.1", "10.0.0.1");
    DccTransfer* get = open_get("gamma", "10.0.0.1", "10.0.0.1");
    DccChat* elsewhere = open_chat("delta", "192.0.2.7", "192.0.2.7");
    ASSERT_TRUE(first && second && get && elsewhere);

    // Settled at once: nothing queued.
    EXPECT_EQ(dns_lookup_request(second->window->hwnd.get(), "beta", "10.0.0.1", 0, kDnsChatName), 1);
    EXPECT_EQ(dns_queue_count(), 0);
    EXPECT_EQ(second->address, "peer.example");
    EXPECT_EQ(caption(second->window->hwnd.get()), "Chat beta (peer.example)");
    EXPECT_EQ(get->peer, "10.0.0.1");
    // A receive from the same address takes the name a chat had.
    EXPECT_EQ(dns_lookup_request(get->window->hwnd.get(), "gamma", "10.0.0.1", 0, kDnsGetName), 1);
    EXPECT_EQ(get->peer, "peer.example");
    EXPECT_EQ(dns_queue_count(), 0);

    // An address no window knows a name for is looked up.
    EXPECT_EQ(dns_lookup_request(elsewhere->window->hwnd.get(), "delta", "192.0.2.7", 0, kDnsChatName), 2);
    EXPECT_EQ(dns_queue_count(), 1);
    EXPECT_EQ(elsewhere->address, "192.0.2.7");
}

// Links through the proxy find their chat by its key: a failure ends that
// chat alone (the text shown in its window), a transfer's key is never
// taken for a chat, and an ended chat's key is gone.
TEST_F(DccChatPeerTest, ProxyFailureEndsOnlyTheChatWithThatKey)
{
    DccChat* waiting = open_chat("alpha", "10.0.0.1", "10.0.0.1");
    DccChat* other = open_chat("beta", "10.0.0.2", "10.0.0.2");
    DccTransfer* get = open_get("gamma", "10.0.0.3", "10.0.0.3");
    ASSERT_TRUE(waiting && other && get);
    waiting->state = kChatConnecting;
    waiting->proxy_key = 501;
    other->state = kChatConnecting;
    other->proxy_key = 502;
    get->proxy_key = 503;
    EXPECT_EQ(dccchat_find_by_proxy_key(501), waiting);
    EXPECT_EQ(dccchat_find_by_proxy_key(503), nullptr);
    EXPECT_EQ(dccchat_find_by_proxy_key(0), nullptr);
    for (int key : {501, 502, 503})
        EXPECT_TRUE(dcc_proxy_owner_is_live(key)) << key;
    EXPECT_FALSE(dcc_proxy_owner_is_live(504));

    QPointer<QWidget> w = waiting->window->hwnd.get();
    dcc_proxy_fail(501, "Firewall: Bağlantı Kapandı");
    ASSERT_TRUE(w);
    DccChat* ended = dccchat_find_by_window(w);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->state, kChatEnded);
    EXPECT_EQ(ended->proxy_key, 0);
    EXPECT_FALSE(dcc_proxy_owner_is_live(501));
    WindowRecord* rec = win_record_of(w);
    ASSERT_TRUE(rec);
    bool shown = false;
    for (const StringNode* n = rec->lines; n; n = n->next)
        shown = shown || n->text.find("Firewall: Bağlantı Kapandı") != std::string::npos;
    EXPECT_TRUE(shown);
    // The others wait on.
    EXPECT_EQ(other->state, kChatConnecting);
    EXPECT_EQ(other->proxy_key, 502);
    EXPECT_EQ(get->proxy_key, 503);
    // The same failure again finds nothing to end.
    dcc_proxy_fail(501, "Firewall: Bağlantı Kapandı");
    EXPECT_EQ(other->state, kChatConnecting);
}
