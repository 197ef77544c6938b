// The box that asks about a peer's chat offer: each of its buttons gives
// its own answer once (accepting connects to the offered port, declining
// and ignoring do not), and closing the box declines; an accepted chat runs
// its scripts' open and close lines.
#include "dcc_window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "core/ini.h"
#include "core/options.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_server.h"
#include "display/second_tick.h"
#include "platform/platform_utils.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#include "server_caller.h"

namespace {

// A peer's listening socket on loopback, as its offer names it.
struct OfferedPort {
    int fd = -1;
    int port = 0;
    OfferedPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~OfferedPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Whether the program connected within the time, with the events run.
    bool connected(int ms)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            test_drain_events();
            int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) {
                ::close(c);
                return true;
            }
            ::poll(nullptr, 0, 20);
        }
        return false;
    }
};

QDialog* asking_box()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kDccChatAcceptDialogName && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

}  // namespace

class DccChatAcceptTest : public DccWindowTest {};

TEST_F(DccChatAcceptTest, EachButtonAnswersOnceAndOnlyAcceptingConnects)
{
    struct Case {
        const char* button;  // empty: the box is closed
        bool connects;
    };
    const Case cases[] = {
        {"accept", true},
        {"decline", false},
        {"ignore", false},
        {"", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button[0] ? c.button : "closed");
        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        const std::string nick = "peer" + std::to_string(n++);
        dccchat_on_offer(conn, nick, "u@10.0.0." + std::to_string(n),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        QDialog* box = asking_box();
        ASSERT_NE(box, nullptr) << "the offer asks";
        QPointer<QDialog> kept(box);
        if (c.button[0])
            box->findChild<QPushButton*>(c.button)->click();
        else
            box->close();
        EXPECT_TRUE(kept.isNull() || !kept->isVisible()) << "the box goes";
        EXPECT_EQ(peer.connected(c.connects ? 3000 : 300), c.connects);
        bool has_chat = false;
        dccchat_each([&](DccChat* chat) { has_chat |= chat->nick == nick; });
        EXPECT_EQ(has_chat, c.connects);
    }
}

// An old client's Latin-5 nick and address read in the question as its
// lines do, not as a broken character for each such byte.
TEST_F(DccChatAcceptTest, TheQuestionShowsALegacyNickByItsLetters)
{
    OfferedPort peer;
    ASSERT_GT(peer.port, 0);
    dccchat_on_offer(conn, "Bo\xfe", "u\xfe@h\xe7", "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
    test_drain_events();
    QDialog* box = asking_box();
    ASSERT_NE(box, nullptr);
    QStringList texts;
    for (QLabel* label : box->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Bo\u00fe (u\u00fe@h\u00e7)"))) << texts.join("|").toStdString();
    box->findChild<QPushButton*>("accept")->click();
    ASSERT_TRUE(peer.connected(3000));
    DccChat* chat = nullptr;
    dccchat_each([&](DccChat* c) {
        if (c->nick == "Bo\xfe")
            chat = c;
    });
    ASSERT_TRUE(chat && win_is_record(chat->window));
    // The chat window's caption reads so too, and by the letters of its
    // character set once that is Turkish.
    const struct {
        int charset;
        const char* caption;
    } cases[] = {{1, "Chat Bo\u00fe (u\u00fe@h\u00e7)"}, {162, "Chat Bo\u015f (u\u015f@h\u00e7)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        chat->window->font_charset = c.charset;
        chat->address = "u\xfe@h\xe7";
        dccchat_show_title(chat);
        dccchat_show_title(chat);
        test_drain_events();
        EXPECT_EQ(chat->window->hwnd->windowTitle(), QString::fromUtf8(c.caption));
    }
}

// The question keeps one size, that of its controls: the window frame
// leaves no resize border along its bottom, and a long nick and address
// still show whole. A second offer's question is the same.
TEST_F(DccChatAcceptTest, TheQuestionIsOfAFixedSizeThatHoldsItsControls)
{
    for (const char* nick : {"ayşe", "çokuzunbirnickğüşiöçĞÜŞİÖÇ"}) {
        SCOPED_TRACE(nick);
        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        dccchat_on_offer(conn, nick, std::string("kullanıcı@uzun.bir.makine.adı.example.org"),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        QDialog* box = asking_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->minimumSize(), box->maximumSize());
        EXPECT_GE(box->height(), box->sizeHint().height());
        EXPECT_GE(box->width(), box->sizeHint().width());
        box->findChild<QPushButton*>("decline")->click();
        test_drain_events();
        EXPECT_FALSE(peer.connected(100));
    }
}

// The question may open while the user types in the editbox: the keys that
// follow (letters, a blank, Return, Enter) land on the question but neither
// accept nor answer it, and its check box stays as it was. The user still
// answers it by hand.
TEST_F(DccChatAcceptTest, KeysTypedAsTheQuestionOpensAnswerNothing)
{
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Return};
    int n = 0;
    for (Qt::Key key : keys) {
        SCOPED_TRACE(n);
        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        const std::string nick = "typing" + std::to_string(n++);
        dccchat_on_offer(conn, nick, "u@10.0.2." + std::to_string(n),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        QPointer<QDialog> box = asking_box();
        ASSERT_TRUE(box);
        box->activateWindow();
        test_drain_events();
        auto target = [&]() -> QWidget* {
            QWidget* f = box ? box->focusWidget() : nullptr;
            return f ? f : box.data();
        };
        QTest::keyClicks(target(), "merhaba d");
        if (box)
            QTest::keyClick(target(), key);
        if (box)
            QTest::keyClick(target(), Qt::Key_Space);
        test_drain_events();
        EXPECT_TRUE(box && box->isVisible()) << "the question is still asked";
        EXPECT_EQ(dccchat_pending_count(), 1);
        EXPECT_FALSE(peer.connected(300));
        bool has_chat = false;
        dccchat_each([&](DccChat* chat) { has_chat |= chat->nick == nick; });
        EXPECT_FALSE(has_chat);
        if (box) {
            auto* quiet = box->findChild<QCheckBox*>("no_activate");
            ASSERT_NE(quiet, nullptr);
            EXPECT_FALSE(quiet->isChecked());
            QTest::mouseClick(box->findChild<QPushButton*>("decline"), Qt::LeftButton);
        }
        test_drain_events();
        EXPECT_EQ(dccchat_pending_count(), 0);
    }
}

// An offer from a nick to whom our own offer waits takes that session and
// connects at once, without a question; another nick's offer is asked.
TEST_F(DccChatAcceptTest, AnOfferCrossingOursConnectsWithoutAsking)
{
    ASSERT_EQ(script_exec_line(conn->status_window, "/dcc chat amy", nullptr, 1, nullptr, nullptr, conn), 1);
    auto sessions = [](const std::string& nick) {
        int n = 0;
        dccchat_each([&](DccChat* chat) { n += chat->nick == nick; });
        return n;
    };
    ASSERT_EQ(sessions("amy"), 1);
    OfferedPort peer;
    ASSERT_GT(peer.port, 0);
    dccchat_on_offer(conn, "Amy", "a@10.0.0.7", "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
    test_drain_events();
    EXPECT_FALSE(asking_box());
    EXPECT_TRUE(peer.connected(3000));
    EXPECT_EQ(sessions("amy"), 1) << "the same session";
    EXPECT_EQ(dccchat_pending_count(), 0);

    OfferedPort other;
    dccchat_on_offer(conn, "bob", "b@10.0.0.8", "DCC CHAT chat 2130706433 " + std::to_string(other.port));
    test_drain_events();
    QDialog* box = asking_box();
    ASSERT_TRUE(box);
    EXPECT_FALSE(other.connected(300));
    box->close();
    EXPECT_EQ(dccchat_pending_count(), 0);
}

// A question left alone closes as declined once its time is up, a second
// earlier it still waits: an offer through IRC is never connected, and a
// caller of the DCC server hears "151 rejected".
TEST_F(DccChatAcceptTest, AQuestionLeftAloneDeclinesWhenItsTimeIsUp)
{
    SavedValues saved{dccserver_settings};
    opt_set(OPT_DCC_GET_CHAT_TIMEOUT, 7);
    auto wait_for_box = [] {
        for (int i = 0; i < 4000 && !asking_box(); ++i) {
            test_drain_events();
            ::poll(nullptr, 0, 5);
        }
        return asking_box();
    };
    auto ticks = [](int n) {
        for (int i = 0; i < n; ++i)
            tick_second.fire();
        test_drain_events();
    };

    OfferedPort peer;
    ASSERT_GT(peer.port, 0);
    dccchat_on_offer(conn, "slow", "u@10.0.0.9", "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
    QPointer<QDialog> box = wait_for_box();
    ASSERT_TRUE(box);
    ticks(6);
    EXPECT_TRUE(box && box->isVisible()) << "six seconds are not the time";
    EXPECT_EQ(dccchat_pending_count(), 1);
    ticks(1);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_EQ(dccchat_pending_count(), 0);
    EXPECT_FALSE(peer.connected(300));
    bool has_chat = false;
    dccchat_each([&](DccChat* chat) { has_chat |= chat->nick == "slow"; });
    EXPECT_FALSE(has_chat);
    ticks(10);  // nothing left to count

    // The same through the DCC server; with the default time of 60 seconds.
    opt_set(OPT_DCC_GET_CHAT_TIMEOUT, 0);
    dccserver_settings.chats = 1;
    dccserver_settings.port = free_port();
    ASSERT_GT(dccserver_settings.port, 0);
    ASSERT_EQ(dccserver_start(), 1);
    ServerCaller caller(dccserver_settings.port);
    ASSERT_TRUE(caller.ok());
    ASSERT_TRUE(caller.send("100 slower\n"));
    box = wait_for_box();
    ASSERT_TRUE(box);
    ticks(59);
    EXPECT_TRUE(box && box->isVisible());
    EXPECT_TRUE(caller.open_and_silent());
    ticks(1);
    EXPECT_EQ(caller.answer(), "151 rejected");
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    dccserver_stop(0);
}

// A passive offer (port 0 and a token word) asks us to listen: accepting it
// answers with our address, a real port and the peer's token as it was
// given, 0 included, and a peer that connects there opens the chat. Port 0
// without a token word is refused before anyone is asked.
TEST_F(DccChatAcceptTest, APassiveOfferIsAnsweredWithARealPortWhateverItsToken)
{
    const char* const tokens[] = {"0", "4242", "2147483647"};
    int n = 0;
    for (const char* token : tokens) {
        SCOPED_TRACE(token);
        const std::string nick = "pasv" + std::to_string(n++);
        wire.clear();
        dccchat_on_offer(conn, nick, "u@10.0.0.9", std::string("DCC CHAT chat 16843009 0 ") + token);
        test_drain_events();
        QDialog* box = asking_box();
        ASSERT_NE(box, nullptr) << "the offer asks";
        box->findChild<QPushButton*>("accept")->click();
        test_drain_events();
        const std::string head = "PRIVMSG " + nick + " :\x01" "DCC CHAT chat 2130706433 ";
        const std::string tail = std::string(" ") + token + "\x01\n";
        int port = 0;
        int answers = 0;
        for (const std::string& line : wire.lines()) {
            if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size() ||
                line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            ++answers;
            port = std::stoi(line.substr(head.size()));
        }
        ASSERT_EQ(answers, 1) << wire.all();
        ASSERT_GT(port, 0);
        ASSERT_LE(port, 65535);

        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        DccChat* chat = nullptr;
        for (int waited = 0; waited < 3000 && !chat; waited += 20) {
            test_drain_events();
            dccchat_each([&](DccChat* c) {
                if (c->nick == nick && c->state == kChatOpen)
                    chat = c;
            });
            if (!chat)
                ::poll(nullptr, 0, 20);
        }
        ::close(s);
        ASSERT_NE(chat, nullptr) << "the peer that connects reaches the chat";
        EXPECT_EQ(chat->peer_token, std::atoi(token));
    }

    // No token word: refused, nobody is asked, nothing is answered.
    wire.clear();
    dccchat_on_offer(conn, "notoken", "u@10.0.0.9", "DCC CHAT chat 16843009 0");
    test_drain_events();
    EXPECT_EQ(asking_box(), nullptr);
    EXPECT_EQ(wire.all().find("PRIVMSG notoken"), std::string::npos) << wire.all();
    bool has_chat = false;
    dccchat_each([&](DccChat* chat) { has_chat |= chat->nick == "notoken"; });
    EXPECT_FALSE(has_chat);
}

// The chat-nick dialog of the DCC menu's chat item: it shows the newest of
// the recent nicks; Delete takes the entry in the box out of the list (a
// nick that is not listed beeps and changes nothing) and the box moves to
// the nearest one left; OK offers a chat to the nick in the box and keeps
// the list as the dialog shows it, with that nick first.
namespace {

QDialog* nick_box()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kDccChatNickDialogName && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

std::vector<std::string> stored_nicks()
{
    std::vector<std::string> out;
    for (int i = 0; i < 25; ++i) {
        std::string n;
        ini_read("dccnicks", ("n" + std::to_string(i)).c_str(), "", n, 256, main_ini_path);
        if (n.empty())
            break;
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST_F(DccChatAcceptTest, TheChatNickDialogDeletesListedNicksAndKeepsTheListOnOk)
{
    int beeps = 0;
    static int* counter = nullptr;
    counter = &beeps;
    beep_play_hook = [](int) { ++*counter; };
    const struct {
        const char* what;
        std::vector<std::string> stored;
        std::vector<std::string> deletes;  // texts put into the box before each Delete
        int beeps;
        std::string shown_after;            // the box once the deletes are done
        std::string typed;                  // typed before OK ("" keeps the box)
        std::vector<std::string> kept;      // the list after OK
        std::string offered;                // the nick the chat is offered to
    } cases[] = {
        {"delete the newest, then OK on the next", {"ann", "bob", "cid"}, {"ann"}, 0, "bob", "",
         {"bob", "cid"}, "bob"},
        {"delete the last entry: the box moves up", {"ann", "bob", "cid"}, {"cid"}, 0, "bob", "ann",
         {"ann", "bob"}, "ann"},
        {"a nick that is not listed beeps", {"ann"}, {"zed"}, 1, "zed", "", {"zed", "ann"}, "zed"},
        {"delete every entry, then a typed nick", {"ann", "bob"}, {"ann", "bob"}, 0, "", "dora", {"dora"},
         "dora"},
        {"no recent nicks: an empty box", {}, {}, 0, "", "eve", {"eve"}, "eve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        beeps = 0;
        ini_write("dccnicks", nullptr, nullptr, main_ini_path);
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            ini_write("dccnicks", ("n" + std::to_string(i)).c_str(), c.stored[i].c_str(), main_ini_path);
        frame_on_command(nullptr, 152, 0);
        test_drain_events();
        QDialog* box = nick_box();
        ASSERT_TRUE(box);
        auto* combo = box->findChild<QComboBox*>("nick");
        auto* del = box->findChild<QPushButton*>("delete");
        ASSERT_TRUE(combo && del);
        EXPECT_EQ(combo->currentText().toStdString(), c.stored.empty() ? "" : c.stored.front());
        for (const std::string& d : c.deletes) {
            combo->setEditText(QString::fromStdString(d));
            QTest::mouseClick(del, Qt::LeftButton);
        }
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(combo->currentText().toStdString(), c.shown_after);
        if (!c.typed.empty()) {
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), QString::fromStdString(c.typed));
        }
        wire.clear();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        test_drain_events();
        EXPECT_FALSE(nick_box());
        EXPECT_EQ(stored_nicks(), c.kept);
        const std::string offer = "PRIVMSG " + c.offered + " :\x01" "DCC CHAT chat ";
        int offers = 0;
        for (const std::string& line : wire.lines())
            offers += line.rfind("PRIVMSG ", 0) == 0 ? (line.rfind(offer, 0) == 0 ? 1 : 100) : 0;
        EXPECT_EQ(offers, 1) << wire.all();
        clear();
        new_conn();
    }
}

// The nick box of the chat-nick dialog is wide enough to show a nick of
// the length servers allow (30 characters) whole, whether it is listed or
// typed into a box that lists only short nicks or none.
TEST_F(DccChatAcceptTest, TheChatNickDialogShowsALongNickWhole)
{
    const std::string nick = "uzun_bir_kullanici_adi_30harf";
    const std::vector<std::string> lists[] = {{}, {"al", "bo"}, {nick}};
    for (const std::vector<std::string>& listed : lists) {
        SCOPED_TRACE(listed.size());
        ini_write("dccnicks", nullptr, nullptr, main_ini_path);
        for (std::size_t i = 0; i < listed.size(); ++i)
            ini_write("dccnicks", ("n" + std::to_string(i)).c_str(), listed[i].c_str(), main_ini_path);
        frame_on_command(nullptr, 152, 0);
        test_drain_events();
        QDialog* box = nick_box();
        ASSERT_TRUE(box);
        auto* combo = box->findChild<QComboBox*>("nick");
        ASSERT_TRUE(combo && combo->lineEdit());
        QLineEdit* edit = combo->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(nick));
        test_drain_events();
        EXPECT_EQ(combo->currentText().toStdString(), nick);
        const QMargins m = edit->textMargins();
        const int room = edit->contentsRect().width() - m.left() - m.right();
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(QString::fromStdString(nick)))
            << "the box shows " << room << " pixels";
        box->close();
        test_drain_events();
    }
}

namespace {

std::vector<std::string> g_chat_events;

}  // namespace

// An accepted chat runs the script's "=" lines when it opens and when it
// ends, with the partner as $nick; the query and file-server lines stay
// silent.
TEST_F(DccChatAcceptTest, AnAcceptedChatRunsItsOpenAndCloseLines)
{
    event_startup_hold = 0;
    opt_set(OPT_REMOTE_EVENTS, 1);
    g_chat_events.clear();
    script_register_command("chatnote", [](CommandCall& call) {
        g_chat_events.emplace_back(call.rest());
        return 1;
    });
    remote_files_free_all();
    const std::string script = settings.path() + "chat.kst";
    std::ofstream(script) << "on *:OPEN:=:chatnote open $nick\n"
                             "on *:OPEN:?:chatnote query open\n"
                             "on *:OPEN:!:chatnote fserve open\n";
    const std::string other = settings.path() + "other.kst";
    std::ofstream(other) << "on *:CLOSE:=peer*:chatnote close $nick\n"
                            "on *:CLOSE:?:chatnote query close\n";
    ASSERT_TRUE(remote_file_load(script, kRemoteScript, 9999, nullptr));
    ASSERT_TRUE(remote_file_load(other, kRemoteScript, 9999, nullptr));

    OfferedPort peer;
    ASSERT_GT(peer.port, 0);
    dccchat_on_offer(conn, "peerx", "u@10.0.0.9", "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
    test_drain_events();
    QDialog* box = asking_box();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>("accept")->click();
    ASSERT_TRUE(peer.connected(3000));   // and the peer hangs up at once
    for (int waited = 0; waited < 5000 && g_chat_events.size() < 2; waited += 20) {
        test_drain_events();
        ::poll(nullptr, 0, 20);
    }
    EXPECT_EQ(g_chat_events, (std::vector<std::string>{"open peerx", "close peerx"}));
    remote_files_free_all();
}

// The box's "do not activate" check box: an accepted chat whose box had it
// ticked opens its window behind the active one; the next chat, asked with
// the box left clear, takes the activation as usual (the request holds for
// one window only).
TEST_F(DccChatAcceptTest, TheDoNotActivateBoxKeepsTheActiveWindowForThatChatOnly)
{
    struct Case {
        bool ticked;
        bool chat_active;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        const std::string nick = "quiet" + std::to_string(n++);
        win_activate(conn->status_window.data(), 0);
        test_drain_events();
        QWidget* before = win_active.get();
        ASSERT_EQ(before, conn->status_window.get());
        dccchat_on_offer(conn, nick, "u@10.0.1." + std::to_string(n),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        QDialog* box = asking_box();
        ASSERT_NE(box, nullptr);
        auto* quiet = box->findChild<QCheckBox*>("no_activate");
        ASSERT_NE(quiet, nullptr) << "the box has the check box";
        EXPECT_FALSE(quiet->isChecked()) << "it starts clear";
        quiet->setChecked(c.ticked);
        box->findChild<QPushButton*>("accept")->click();
        EXPECT_TRUE(peer.connected(3000));
        QWidget* chat_window = nullptr;
        dccchat_each([&](DccChat* chat) {
            if (chat->nick == nick && chat->window)
                chat_window = chat->window->hwnd.get();
        });
        ASSERT_NE(chat_window, nullptr);
        EXPECT_TRUE(chat_window->isVisible());
        EXPECT_EQ(win_active.get() == chat_window, c.chat_active);
        EXPECT_EQ(win_active.get() == before, !c.chat_active);
    }
}

// An accepted chat's window comes forward, whether it is new or the window
// of the nick's ended chat taken over, unless the user asked otherwise:
// with the box's "do not activate" ticked, or, for a chat taken without
// asking, with the option not to bring such chats forward (/creq +m), whose
// new window opens minimised.
TEST_F(DccChatAcceptTest, AnAcceptedChatComesForwardUnlessAskedNotTo)
{
    struct Case {
        const char* what;
        int requests;       // 0 ask, 1 take without asking
        bool ticked;        // the box's "do not activate"
        bool stay_behind;   // the option for chats taken without asking
        bool taken_over;    // the nick's ended chat has a window
        bool chat_active;
        bool minimised;
    } cases[] = {
        {"asked, new", 0, false, false, false, true, false},
        {"asked, taken over", 0, false, false, true, true, false},
        {"asked and ticked, taken over", 0, true, false, true, false, false},
        {"asked, the option only for chats taken without asking", 0, false, true, false, true, false},
        {"taken, new", 1, false, false, false, true, false},
        {"taken, new, kept behind", 1, false, true, false, false, true},
        {"taken, taken over", 1, false, false, true, true, false},
        {"taken, taken over, kept behind", 1, false, true, true, false, false},
    };
    const int saved_requests = opt(OPT_DCC_CHAT_REQUESTS);
    const int saved_behind = opt(OPT_DCC_CHAT_NO_ACTIVATE);
    const int saved_close = opt(OPT_DCC_CLOSE_CHAT_ON_END);
    opt_set(OPT_DCC_CLOSE_CHAT_ON_END, 0);
    int n = 0;
    auto window_of = [](const std::string& nick) -> QWidget* {
        QWidget* found = nullptr;
        dccchat_each([&](DccChat* chat) {
            if (chat->nick == nick && chat->window)
                found = chat->window->hwnd.get();
        });
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string nick = "front" + std::to_string(n++);
        opt_set(OPT_DCC_CHAT_NO_ACTIVATE, 0);
        QWidget* ended = nullptr;
        if (c.taken_over) {
            OfferedPort first;
            ASSERT_GT(first.port, 0);
            opt_set(OPT_DCC_CHAT_REQUESTS, 1);
            dccchat_on_offer(conn, nick, "u@10.0.2." + std::to_string(n),
                             "DCC CHAT chat 2130706433 " + std::to_string(first.port));
            ASSERT_TRUE(first.connected(3000));
            ended = window_of(nick);
            ASSERT_NE(ended, nullptr);
            dccchat_end(dccchat_find_by_window(ended), std::string());
            ASSERT_EQ(dccchat_find_by_window(ended)->state, kChatEnded);
        }
        opt_set(OPT_DCC_CHAT_REQUESTS, c.requests);
        opt_set(OPT_DCC_CHAT_NO_ACTIVATE, c.stay_behind ? 1 : 0);
        win_activate(conn->status_window.data(), 0);
        test_drain_events();
        ASSERT_EQ(win_active.get(), conn->status_window.get());

        OfferedPort peer;
        ASSERT_GT(peer.port, 0);
        dccchat_on_offer(conn, nick, "u@10.0.2." + std::to_string(n),
                         "DCC CHAT chat 2130706433 " + std::to_string(peer.port));
        test_drain_events();
        if (c.requests == 0) {
            QDialog* box = asking_box();
            ASSERT_NE(box, nullptr);
            box->findChild<QCheckBox*>("no_activate")->setChecked(c.ticked);
            box->findChild<QPushButton*>("accept")->click();
        }
        EXPECT_TRUE(peer.connected(3000));
        test_drain_events();
        QWidget* chat_window = window_of(nick);
        ASSERT_NE(chat_window, nullptr);
        if (c.taken_over) {
            EXPECT_EQ(chat_window, ended) << "the ended chat's window is taken over";
        }
        EXPECT_EQ(win_active.get() == chat_window, c.chat_active);
        EXPECT_EQ(win_container(chat_window)->isMinimized(), c.minimised);
    }
    opt_set(OPT_DCC_CHAT_REQUESTS, saved_requests);
    opt_set(OPT_DCC_CHAT_NO_ACTIVATE, saved_behind);
    opt_set(OPT_DCC_CLOSE_CHAT_ON_END, saved_close);
}

// Two offers from one user each ask; rejecting and ignoring one takes the
// user's other offer away, and its question goes with it: a question left
// standing for an offer that is gone accepts nothing when answered.
TEST_F(DccChatAcceptTest, IgnoringAUserClosesTheQuestionsOfItsOtherOffers)
{
    auto visible_boxes = [] {
        std::vector<QDialog*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == kDccChatAcceptDialogName && w->isVisible())
                boxes.push_back(static_cast<QDialog*>(w));
        return boxes;
    };
    OfferedPort first, second, other;
    ASSERT_GT(first.port, 0);
    ASSERT_GT(second.port, 0);
    ASSERT_GT(other.port, 0);
    dccchat_on_offer(conn, "twice", "u@10.0.0.7", "DCC CHAT chat 2130706433 " + std::to_string(first.port));
    dccchat_on_offer(conn, "twice", "u@10.0.0.7", "DCC CHAT chat 2130706433 " + std::to_string(second.port));
    dccchat_on_offer(conn, "someone", "v@10.0.0.8", "DCC CHAT chat 2130706433 " + std::to_string(other.port));
    test_drain_events();
    ASSERT_EQ(visible_boxes().size(), 3u);
    ASSERT_EQ(dccchat_pending_count(), 3);

    // The first question of the user answers "ignore".
    QDialog* box = nullptr;
    for (QDialog* b : visible_boxes())
        if (b->findChildren<QLabel*>().size() && b->findChildren<QLabel*>().front()->text().startsWith("twice"))
            box = box ? box : b;
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>("ignore")->click();
    test_drain_events();
    EXPECT_EQ(dccchat_pending_count(), 1) << "only the other user's offer waits";
    const std::vector<QDialog*> left = visible_boxes();
    ASSERT_EQ(left.size(), 1u) << "the user's second question went with its offer";
    EXPECT_TRUE(left.front()->findChildren<QLabel*>().front()->text().startsWith("someone"));
    EXPECT_FALSE(first.connected(200));
    EXPECT_FALSE(second.connected(200));

    // The other user's question still works.
    left.front()->findChild<QPushButton*>("accept")->click();
    EXPECT_TRUE(other.connected(3000));
    EXPECT_EQ(dccchat_pending_count(), 0);
}

// Offers of one nick that wait for the user count against the nick's
// limit of sessions: a flood of offers asks at most that many questions,
// and another nick is still asked.
TEST_F(DccChatAcceptTest, WaitingOffersCountAgainstTheNicksLimit)
{
    for (int i = 0; i < kChatsPerNickMax + 5; ++i)
        dccchat_on_offer(conn, i % 2 ? "Flood" : "flood", "f@10.0.0.9",
                         "DCC CHAT chat 167772169 " + std::to_string(40000 + i));
    test_drain_events();
    EXPECT_EQ(dccchat_pending_count(), kChatsPerNickMax);
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += w->objectName() == kDccChatAcceptDialogName && w->isVisible();
    EXPECT_EQ(boxes, kChatsPerNickMax);
    dccchat_on_offer(conn, "other", "o@10.0.0.8", "DCC CHAT chat 167772168 41000");
    test_drain_events();
    EXPECT_EQ(dccchat_pending_count(), kChatsPerNickMax + 1);
    // Once a question is answered, the nick may offer again.
    QDialog* box = asking_box();
    ASSERT_NE(box, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kDccChatAcceptDialogName && w->isVisible() &&
            static_cast<QDialog*>(w)->findChildren<QLabel*>().front()->text().startsWith("flood", Qt::CaseInsensitive))
            box = static_cast<QDialog*>(w);
    box->findChild<QPushButton*>("decline")->click();
    test_drain_events();
    EXPECT_EQ(dccchat_pending_count(), kChatsPerNickMax);
    dccchat_on_offer(conn, "flood", "f@10.0.0.9", "DCC CHAT chat 167772169 42000");
    test_drain_events();
    EXPECT_EQ(dccchat_pending_count(), kChatsPerNickMax + 1);
    while (QDialog* b = asking_box()) {
        b->findChild<QPushButton*>("decline")->click();
        test_drain_events();
    }
    EXPECT_EQ(dccchat_pending_count(), 0);
}
