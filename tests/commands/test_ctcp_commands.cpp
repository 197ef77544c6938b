// The CTCP, raw and user-list commands run on a live connection: the lines
// they send, what they show, the lists and the users file they change, and
// the fallback for unknown command words. Typed into the real editbox where
// the path from the keys matters.
#include "irc/messages_fixture.h"

#include <fstream>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <regex>

#include "program/subsystems.h"
#include "app/links_window.h"
#include "app/window_facts.h"
#include "display/window_lines.h"
#include "app/window_open.h"
#include "app/mdi_arrange.h"
#include "display/window_queries.h"
#include "commands/ctcp_commands.h"
#include "commands/messaging_commands.h"
#include "commands/server_commands.h"
#include "commands/user_list_commands.h"
#include "core/encodings.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "dcc/dcc_chat.h"
#include "irc/ctcp/ctcp.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/dispatch/server_commands.h"
#include "irc/link/flood.h"
#include "irc/lists/address_list.h"
#include "irc/lists/ignore_list.h"
#include "irc/lists/user_lists.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/numerics.h"
#include "irc/numerics/replies.h"
#include "script/exec/executor.h"
#include "script/exec/script_text.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"

namespace chat_test {
namespace {

ScriptFile* g_users = nullptr;  // the users file, loaded empty for each test
std::vector<std::string> g_errors;  // script errors printed at once

class CtcpCommands : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        irc_user_lists_install();
        app_wire_irc_user_lists();
        app_wire_irc_ctcp();
        g_errors.clear();
        script_echo_line = [](QWidget*, const std::string& text, int) { g_errors.push_back(text); };
        strlist_free(&main_settings.ignore_list);
        strlist_free(&main_settings.aop_list);
        strlist_free(&main_settings.avoice_list);
        strlist_free(&main_settings.protect_list);
        ignore_prune_timed();
        {
            std::ofstream out(dir + "users.ini");
            out << "[users]\n";
        }
        g_users = remote_file_load(dir + "users.ini", kRemoteUsers, 0, nullptr);
        ASSERT_NE(g_users, nullptr);
        conn->connected = 1;
        ial_set_on(1, conn);
        const std::string a = "a", addr = "~u@h.example";
        ial_update(&a, &addr, 0, conn);
        wire.clear();
        clear(chan);
        clear(status());
        script_error_clear();
    }
    void TearDown() override
    {
        userhost_requests_free(conn);
        strlist_free(&main_settings.ignore_list);
        strlist_free(&main_settings.aop_list);
        strlist_free(&main_settings.avoice_list);
        strlist_free(&main_settings.protect_list);
        ignore_prune_timed();
        g_users = nullptr;  // unloaded with every other file
        conn->connected = 0;
        conn->socket = -1;
        ChatTest::TearDown();
        irc_user_lists_uninstall();
    }
    // Runs a command line in the channel window through the command table
    // (an unknown word reaches the fallback); a script error stays pending.
    void run(const std::string& line)
    {
        std::string text = line.substr(line[0] == '/' ? 1 : 0);
        CommandCall call;
        call.window = chan->hwnd.get();
        call.conn = conn;
        call.line = text;
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && text[i] == ' ') ++i;
            if (i >= text.size()) break;
            std::size_t end = text.find(' ', i);
            if (end == std::string::npos) end = text.size();
            call.tokens.push_back(text.substr(i, end - i));
            i = end;
        }
        builtin_dispatch(call);
        pump();
    }
    std::vector<std::string> take_sent()
    {
        std::vector<std::string> out = sent();
        wire.clear();
        return out;
    }
    std::vector<std::string> entries(StringNode* head)
    {
        std::vector<std::string> out;
        for (StringNode* n = head; n; n = n->next) out.push_back(n->text);
        return out;
    }
};

TEST_F(CtcpCommands, CtcpRawAndUnknownWordsSendTheirLines)
{
    struct Case {
        const char* command;
        const char* sent;   // regular expression of the one line sent; null: nothing
        const char* shown;  // the channel's last line; null: nothing shown
    } cases[] = {
        {"/ctcp nick ping", "PRIVMSG nick :\x01PING \\d+\x01\n", "-> [nick] PING"},
        {"/ctcp nick version", "PRIVMSG nick :\x01VERSION\x01\n", "-> [nick] VERSION"},
        // Every letter of the word is a capital, the Turkish ones too; an
        // i is an I whatever the locale, and the text goes as typed.
        {"/ctcp nick özel çağrı", "PRIVMSG nick :\x01ÖZEL çağrı\x01\n", "-> [nick] ÖZEL çağrı"},
        {"/ctcp nick şiı", "PRIVMSG nick :\x01ŞII\x01\n", "-> [nick] ŞII"},
        {"/ctcp nick time", "PRIVMSG nick :\x01TIME\x01\n", "-> [nick] TIME"},
        {"/ctcp #c sound x.wav hi", "PRIVMSG #c :\x01SOUND x.wav hi\x01\n", "-> [#c] SOUND x.wav hi"},
        {"/ctcp nick dcc chat", nullptr, "* /ctcp: /dcc komutunu kullan"},
        {"/ctcp nick", nullptr, "* /ctcp: Yetersiz veya eksik parametre"},
        {"/ctcpreply nick Version Kest 1", "NOTICE nick :\x01Version Kest 1\x01\n", "-> [nick] Version Kest 1"},
        {"/raw -q PRIVMSG #a :hi", "PRIVMSG #a :hi\n", nullptr},
        {"/raw PRIVMSG #a :hi", "PRIVMSG #a :hi\n", "-> Server: PRIVMSG #a :hi"},
        {"/raw on x", "on x\n", "-> Server: on x"},
        {"/quote", nullptr, "* /quote: Yetersiz veya eksik parametre"},
        {"/away gone for lunch", "AWAY :gone for lunch\n", nullptr},
        {"/kick #c bob bye now", "KICK #c bob :bye now\n", nullptr},
        {"/mode #c +o bob", "MODE #c \\+o bob\n", nullptr},
        {"/privmsg nick :already trailing", "PRIVMSG nick :already trailing\n", nullptr},
        {"/ison a b", "ISON a b\n", nullptr},
        // An unknown word goes with every letter a capital, Turkish ones
        // too, and its text as typed.
        {"/özel çağrı şimdi", "ÖZEL çağrı şimdi\n", nullptr},
        {"/kendiniçağır", "KENDINIÇAĞIR\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        clear(chan);
        run(c.command);
        const std::vector<std::string> out = take_sent();
        if (c.sent) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_TRUE(std::regex_match(out[0], std::regex(c.sent))) << out[0];
        } else {
            EXPECT_TRUE(out.empty()) << out[0];
        }
        // Script errors go where the run reports them; echoes to the channel.
        std::vector<std::string> shown = lines(chan);
        for (const std::string& l : lines(status())) shown.push_back(l);
        for (const std::string& e : g_errors) shown.push_back(e);
        g_errors.clear();
        clear(status());
        if (c.shown) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), c.shown);
        } else {
            EXPECT_TRUE(shown.empty()) << shown[0];
        }
    }
}

// A server ends the link of a client whose line passes 512 bytes with its
// CR LF, and cuts a line it passes on with ":me!~u@h.example " before it
// wherever its count ends: a long topic, away text or kick reason is cut to
// fit the line passed on, between letters, and a text that fits goes whole.
TEST_F(CtcpCommands, LongTextsAreCutToOneProtocolLineBetweenLetters)
{
    auto letters = [](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += "ş";
        return s;
    };
    struct Case {
        std::string command;
        std::string head;  // what the line sent begins with
        std::size_t text;  // bytes of text expected after the head
    } cases[] = {
        {"/topic #c " + letters(300), "TOPIC #c :", 482},
        // One byte short of a whole letter: the letter goes whole.
        {"/topic #c x" + letters(300), "TOPIC #c :", 483},
        {"/away " + letters(300), "AWAY :", 486},
        {"/kick #c bob " + letters(300), "KICK #c bob :", 480},
        {"/özel " + letters(300), "ÖZEL ", 486},
        // A line that fits exactly is not cut.
        {"/away " + std::string(487, 'a'), "AWAY :", 487},
        {"/away kısa", "AWAY :", 5},
    };
    conn->own_address = "~u@h.example";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 24));
        run(c.command);
        const std::vector<std::string> out = take_sent();
        ASSERT_EQ(out.size(), 1u);
        const std::string& line = out[0];
        ASSERT_EQ(line.compare(0, c.head.size(), c.head), 0) << line.substr(0, 40);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_LE(std::string(":me!~u@h.example ").size() + line.size(), 511u);
        EXPECT_EQ(line.size() - 1 - c.head.size(), c.text);
        EXPECT_EQ(utf8_whole_length(line), line.size()) << "a letter cut in two";
        g_errors.clear();
    }
}

// A CTCP too long for one protocol line made the server end the link
// ("Request too long"): its text is cut between letters so that the line,
// with its closing \x01, fits what the server passes on; the echo shows
// what went. Short ones go whole.
TEST_F(CtcpCommands, LongCtcpTextsAreCutToOneProtocolLineBetweenLetters)
{
    std::string sl;
    for (int i = 0; i < 300; ++i) sl += "\xc5\x9f";  // ş
    conn->own_address = "~u@h.example";
    // ":me!~u@h.example " is what the server puts before the line it passes on.
    const std::size_t prefix = std::string(":me!~u@h.example ").size();
    const struct {
        std::string command;
        std::string head;  // what the line sent begins with
        std::string whole; // the line of a text that fits; empty for a cut one
    } cases[] = {
        {"/ctcp bob UZUN " + sl, "PRIVMSG bob :\x01UZUN ", ""},
        {"/ctcp bob UZUN" + sl, "PRIVMSG bob :\x01UZUN", ""},
        {"/ctcpreply bob uzun a" + sl, "NOTICE bob :\x01uzun a", ""},
        {"/sound #c ding.wav " + sl, "PRIVMSG #c :\x01SOUND ding.wav ", ""},
        {"/ctcp bob kısa şş", "PRIVMSG bob :\x01KISA", "PRIVMSG bob :\x01KISA şş\x01\n"},
        {"/sound #c ding.wav kısa", "PRIVMSG #c :\x01SOUND", "PRIVMSG #c :\x01SOUND ding.wav kısa\x01\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 24));
        clear(chan);
        run(c.command);
        const std::vector<std::string> out = take_sent();
        ASSERT_EQ(out.size(), 1u);
        const std::string& line = out[0];
        ASSERT_EQ(line.compare(0, c.head.size(), c.head), 0) << line.substr(0, 40);
        if (!c.whole.empty()) {
            EXPECT_EQ(line, c.whole);
        } else {
            ASSERT_GE(line.size(), 2u);
            EXPECT_EQ(line.substr(line.size() - 2), "\x01\n");
            // Full up to the last letter that fits, and no further.
            EXPECT_LE(prefix + line.size() - 1, 510u);
            EXPECT_GE(prefix + line.size() - 1, 509u);
            EXPECT_EQ(utf8_whole_length(line), line.size()) << "a letter cut in two";
        }
        // The echo shows the end of the text that went.
        const std::string body = line.substr(0, line.size() - 2);
        const std::vector<std::string> shown = lines(chan);
        ASSERT_FALSE(shown.empty());
        const std::string& echo = shown.back();
        ASSERT_GE(echo.size(), 4u);
        EXPECT_EQ(echo.substr(echo.size() - 4), body.substr(body.size() - 4)) << echo.substr(0, 40);
        EXPECT_TRUE(conn_is_connected(conn));
        g_errors.clear();
    }
}

// A quit message too long for the line the server passes on is cut between
// letters; the server would otherwise end the link for the long line and
// show "Request too long" in place of the message.
TEST_F(CtcpCommands, LongQuitMessageIsCutBetweenLetters)
{
    conn->own_address = "~u@h.example";
    std::string text;
    for (int k = 0; k < 300; ++k) text += "ı";
    CommandCall call;
    call.window = chan->hwnd.get();
    call.conn = conn;
    const std::string line = "quit " + text;
    call.line = line;
    call.tokens = {"quit", text};
    cmd_quit(call);
    pump();
    const std::vector<std::string> out = take_sent();
    ASSERT_EQ(out.size(), 1u);
    // ":me!~u@h.example " 17 bytes, "QUIT :" 6: 487 bytes of text, whole letters.
    EXPECT_EQ(out[0], "QUIT :" + text.substr(0, 486) + "\n");
}

// The quit text of the options goes out on /quit without a message (and on
// every other quit) cut between letters to the line the server passes on,
// after its identifiers are evaluated; a short one and an empty one go as
// they are.
TEST_F(CtcpCommands, DefaultQuitTextIsCutBetweenLetters)
{
    SavedValues keep{main_settings.quit_message};
    conn->own_address = "~u@h.example";
    std::string long_text;
    for (int k = 0; k < 300; ++k) long_text += "ı";
    // ":me!~u@h.example " 17 bytes, "QUIT :" 6: 487 bytes of text, whole letters.
    struct Case {
        const char* name;
        std::string quit_text;
        std::string sent;
    } cases[] = {
        {"typed long", long_text, "QUIT :" + long_text.substr(0, 486) + "\n"},
        {"evaluated long", "$str(ı,300)", "QUIT :" + long_text.substr(0, 486) + "\n"},
        {"exactly the room", long_text.substr(0, 486) + "a", "QUIT :" + long_text.substr(0, 486) + "a\n"},
        {"short", "Hoşça kalın", "QUIT :Hoşça kalın\n"},
        {"none", "", "QUIT\n"},
    };
    auto quit = [this] {
        CommandCall call;
        call.window = chan->hwnd.get();
        call.conn = conn;
        call.line = "quit";
        call.tokens = {"quit"};
        cmd_quit(call);
        pump();
        return take_sent();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_settings.quit_message = c.quit_text;
        conn->quitting = 0;
        const std::vector<std::string> out = quit();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.sent);
        // Said once: a second quit of the same link sends nothing.
        EXPECT_TRUE(quit().empty());
    }
    conn->quitting = 0;
}

// A server that announces its topic length cuts a longer topic at that many
// bytes, inside a letter: the topic is sent cut to the letters that fit, the
// other lines and a server without the length keep their text.
TEST_F(CtcpCommands, TopicIsCutToTheServersTopicLengthBetweenLetters)
{
    IrcConnState* st = irc_state(conn);
    ASSERT_NE(st, nullptr);
    struct Case {
        int topic_len;
        const char* command;
        const char* sent;
    } cases[] = {
        {7, "/topic #c şşşş", "TOPIC #c :şşş\n"},
        {7, "/topic #c :şşşş", "TOPIC #c :şşş\n"},
        {7, "/topic #c a şş ğ", "TOPIC #c :a şş \n"},
        {8, "/topic #c şşşş", "TOPIC #c :şşşş\n"},
        {1, "/topic #c ş", "TOPIC #c :\n"},
        {7, "/topic #c", "TOPIC #c\n"},
        {7, "/away şşşşşşşş", "AWAY :şşşşşşşş\n"},
        {7, "/kick #c bob şşşşşşşş", "KICK #c bob :şşşşşşşş\n"},
        {0, "/topic #c şşşşşşşş", "TOPIC #c :şşşşşşşş\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        st->topic_len = c.topic_len;
        run(c.command);
        const std::vector<std::string> out = take_sent();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.sent);
        g_errors.clear();
    }
    st->topic_len = 0;
}

// The away text kept is the one that went, cut as the line was: a long
// away text or kick reason sent whole made the server drop the link.
TEST_F(CtcpCommands, ALongLineGoesCutToTheServerLineBetweenLetters)
{
    std::string sl;
    for (int i = 0; i < 300; ++i) sl += "\xc5\x9f";  // ş
    // ":me!~u@h.example " before the line passed on leaves 493 bytes.
    conn->own_address = "~u@h.example";
    struct Case {
        const char* what;
        std::string command;
        std::string sent;
        std::string away;  // the away text kept afterwards
    } cases[] = {
        {"away that just fits", "/away " + std::string(487, 'a'), "AWAY :" + std::string(487, 'a') + "\n",
         std::string(487, 'a')},
        {"away one byte over", "/away " + std::string(488, 'a'), "AWAY :" + std::string(487, 'a') + "\n",
         std::string(487, 'a')},
        {"away with a letter across the end", "/away a" + sl, "AWAY :a" + sl.substr(0, 486) + "\n",
         "a" + sl.substr(0, 486)},
        {"away in words", "/away bir " + sl + " iki", "AWAY :bir " + sl.substr(0, 482) + "\n",
         "bir " + sl.substr(0, 482)},
        {"kick reason", "/kick #c bob " + sl, "KICK #c bob :" + sl.substr(0, 480) + "\n", "bir " + sl.substr(0, 482)},
        {"short away", "/away kısa", "AWAY :kısa\n", "kısa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.command);
        const std::vector<std::string> out = take_sent();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.sent);
        EXPECT_EQ(conn->away_text, c.away);
        EXPECT_TRUE(conn_is_connected(conn));
    }
}

// A WHOIS, WHO or AWAY line typed as a command is noted once, for the window
// it was typed in: a second note of the same request outlived the reply and
// took the next reply about that nick (an away line answering a message
// sent a while later) to the window of the old WHOIS, and a stale WHO mask
// filtered the next WHO of that channel.
TEST_F(CtcpCommands, ATypedRequestIsNotedOnceForItsWindow)
{
    opt_set(OPT_WHOIS_IN_ACTIVE, 1);
    // Notes go once they are a minute old.
    auto forget_all = [this] {
        for (int i = 0; i < 62; ++i) irc_forget_pending(conn);
    };
    struct Case {
        const char* command;
        std::vector<std::string> whois;  // pending WHOIS notes after it
        std::vector<std::string> who;    // pending WHO notes after it
    } cases[] = {
        {"/whois bob", {"#c\rbob"}, {}},
        {"/whois srv.x bob", {"#c\rsrv.x\rbob"}, {}},
        {"/raw WHOIS carl", {"#c\rcarl"}, {}},
        {"/quote whowas dave", {"#c\rdave"}, {}},
        {"/who #c *x*", {}, {"#c *x*"}},
        {"/raw WHO #c *y*", {}, {"#c *y*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        forget_all();
        run(c.command);
        EXPECT_EQ(take_sent().size(), 1u);
        EXPECT_EQ(entries(irc_pending_whois(conn)), c.whois);
        EXPECT_EQ(entries(irc_pending_who(conn)), c.who);
    }

    // The whole reply takes its note along; an away line that answers a
    // later message goes to the status window.
    forget_all();
    run("/whois bob");
    feed(":srv 311 me bob u h * :Bob");
    feed(":srv 318 me bob :End of WHOIS list");
    EXPECT_TRUE(entries(irc_pending_whois(conn)).empty());
    clear(chan);
    clear(status());
    feed(":srv 301 me bob :dışarıda");
    EXPECT_TRUE(lines(chan).empty());
    ASSERT_FALSE(lines(status()).empty());
    EXPECT_EQ(lines(status()).back(), "bob Meşgul Durumu: dışarıda");
}

// /links with a switch: the switch is not sent, and it chooses how the Links
// List window opens when the answer comes (n minimised, x maximised); a new
// request empties the list of a window that is open.
TEST_F(CtcpCommands, LinksSwitchChoosesHowTheLinksWindowOpens)
{
    links_window_install();
    struct Case {
        const char* command;
        const char* sent;
        bool minimised;
        bool maximised;
    } cases[] = {
        {"/links -x", "LINKS\n", false, true},
        {"/links -n", "LINKS\n", true, false},
        {"/links -x irc.example", "LINKS irc.example\n", false, true},
        {"/links", "LINKS\n", false, false},
        {"/links -x", "LINKS\n", false, true},   // after a plain request, again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run(c.command);
        EXPECT_EQ(take_sent(), std::vector<std::string>{c.sent});
        feed(":srv 364 me hub.example srv :0 the hub");
        feed(":srv 364 me leaf.example hub.example :1 a leaf");
        feed(":srv 365 me * :End of /LINKS list.");
        pump();
        QWidget* window = conn->links_window.data();
        ASSERT_TRUE(window);
        WindowFacts facts;
        ASSERT_TRUE(win_facts(window, facts));
        EXPECT_EQ(facts.minimised, c.minimised);
        EXPECT_EQ(facts.maximised, c.maximised);
        ASSERT_TRUE(win_record_of(window) && win_record_of(window)->listbox);
        EXPECT_EQ(wl_list_count(win_record_of(window)), 2);
        // Asked again while the window is open: its old list goes at once.
        run("/links");
        take_sent();
        EXPECT_EQ(wl_list_count(win_record_of(window)), 0);
        win_close(window);
        pump();
        EXPECT_FALSE(conn->links_window);
        // The windows left behind go back to normal, so that the next
        // window does not take their state.
        for (QMdiSubWindow* sub : qobject_cast<QMdiArea*>(frame->centralWidget())->subWindowList())
            sub->showNormal();
        pump();
    }
}

// The answer to a later /links comes up in the Links List window already
// open, as the switch asks: brought to the front over the window in use,
// maximised with x, minimised with n; before, it stayed where it was, often
// behind the window the command was typed in.
TEST_F(CtcpCommands, AnAnswerToLinksBringsUpTheOpenLinksWindow)
{
    links_window_install();
    auto* area = qobject_cast<QMdiArea*>(frame->centralWidget());
    ASSERT_TRUE(area);
    auto answer = [this](const char* command) {
        run(command);
        take_sent();
        feed(":srv 364 me hub.example srv :0 the hub");
        feed(":srv 364 me leaf.example hub.example :1 a leaf");
        feed(":srv 365 me * :End of /LINKS list.");
        pump();
    };
    answer("/links");
    QWidget* window = conn->links_window.data();
    ASSERT_TRUE(window);
    struct Case {
        const char* command;
        bool minimised;
        bool maximised;
    } cases[] = {
        {"/links", false, false},
        {"/links -x", false, true},
        {"/links -n", true, false},
        {"/links", false, false},  // a minimised one comes back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        if (!c.minimised || c.maximised) {
            // Another window is in use when the answer comes.
            for (QMdiSubWindow* sub : area->subWindowList())
                if (!sub->isMinimized())
                    sub->showNormal();
            win_activate(chan->hwnd.get(), 0);
            pump();
            ASSERT_NE(area->activeSubWindow(), win_container(window));
        }
        answer(c.command);
        ASSERT_EQ(conn->links_window.data(), window) << "the open window is reused";
        WindowFacts facts;
        ASSERT_TRUE(win_facts(window, facts));
        EXPECT_EQ(facts.minimised, c.minimised);
        EXPECT_EQ(facts.maximised, c.maximised);
        if (!c.minimised) {
            EXPECT_EQ(area->activeSubWindow(), win_container(window));
        }
        ASSERT_TRUE(win_record_of(window) && win_record_of(window)->listbox);
        EXPECT_EQ(wl_list_count(win_record_of(window)), 2);
    }
    for (QMdiSubWindow* sub : area->subWindowList())
        sub->showNormal();
    win_close(window);
    pump();
}

// A word that is no command but names a help file in the settings folder
// opens that file and sends nothing; other words go to the server.
TEST_F(CtcpCommands, UnknownWordWithAHelpFileOpensIt)
{
    for (const char* name : {"guide.hlp", "manual.chm", "notes.txt"})
        std::ofstream(dir + name) << "help";
    static std::vector<std::string> opened;
    opened.clear();
    SavedValues<int (*)(const std::string&)> saved{desktop_open_hook};
    desktop_open_hook = [](const std::string& path) {
        opened.push_back(path);
        return 1;
    };
    struct Case {
        const char* command;
        const char* opened;  // null: nothing opened
        const char* sent;    // null: nothing sent
    } cases[] = {
        {"/guide intro", "guide.hlp", nullptr},
        {"/manual", "manual.chm", nullptr},
        {"/manual.chm", "manual.chm", nullptr},
        {"/notes.txt", nullptr, "NOTES.TXT\n"},   // only .chm and .hlp are help files
        {"/nohelp x", nullptr, "NOHELP x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        opened.clear();
        run(c.command);
        const std::vector<std::string> out = take_sent();
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], dir + c.opened);
        } else {
            EXPECT_TRUE(opened.empty()) << opened[0];
        }
        EXPECT_EQ(out, c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
    }
}

TEST_F(CtcpCommands, NotConnectedNothingGoesOut)
{
    conn->connected = 0;
    for (const char* c : {"/ctcp nick version", "/ctcpreply nick x", "/raw PRIVMSG a :b", "/zzz a"}) {
        SCOPED_TRACE(c);
        clear(chan);
        clear(status());
        run(c);
        EXPECT_TRUE(take_sent().empty());
        std::vector<std::string> shown = lines(chan);
        for (const std::string& l : lines(status())) shown.push_back(l);
        for (const std::string& e : g_errors) shown.push_back(e);
        g_errors.clear();
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().find("Servera bağlı değilsiniz"), std::string::npos) << shown.back();
    }
}

// "LIST stop" typed as a raw line stops the channels list that is arriving,
// once, as the list window's stop does. Sent as it stood, it reached a
// server with no list running as a LIST of the channel "stop", whose empty
// answer opened a channels list window.
TEST_F(CtcpCommands, RawListStopStopsTheArrivingListOnly)
{
    struct Step {
        const char* command;
        const char* sent;  // the line sent; null: nothing
    };
    const auto walk = [&](std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.command);
            clear(chan);
            run(s.command);
            EXPECT_EQ(take_sent(), s.sent ? std::vector<std::string>{s.sent} : std::vector<std::string>{});
            EXPECT_TRUE(lines(chan).empty()) << lines(chan)[0];
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
            g_errors.clear();
        }
    };
    // No list under way: nothing goes out, whatever the case of the words.
    ASSERT_EQ(conn->chanlist_busy, 0);
    walk({{"/raw LIST stop", nullptr}, {"/quote -q list STOP", nullptr}});
    // A list arriving: the stop goes out once.
    feed(":srv 321 me Channel :Users  Name");
    ASSERT_EQ(conn->chanlist_busy, 2);
    walk({{"/raw LIST stop", "LIST stop\n"}, {"/quote list Stop", nullptr}});
    EXPECT_EQ(conn->chanlist_busy, 2) << "the end reply finishes the list";
    feed(":srv 323 me :End of /LIST");
    EXPECT_EQ(conn->chanlist_busy, 0);
    clear(status());
    // Other LIST lines are the user's own and go out as typed.
    walk({{"/raw -q LIST stop now", "LIST stop now\n"}, {"/raw -q LIST", "LIST\n"}});
    conn->chanlist_busy = 0;
}

TEST_F(CtcpCommands, SwitchesShowAndChangeTheirState)
{
    struct Case {
        const char* command;
        OptionId option;
        int value;
        const char* shown;
    } cases[] = {
        {"/ctcps off", OPT_REMOTE_CTCPS, 0, "* Ctcp'ler Kapalı"},
        {"/ctcps maybe", OPT_REMOTE_CTCPS, 0, "* Ctcp'ler Kapalı"},
        {"/ctcps on", OPT_REMOTE_CTCPS, 1, "* Ctcp'ler Açık"},
        {"/raw off", OPT_REMOTE_RAW, 0, "* Raw Kapalı"},
        {"/raw", OPT_REMOTE_RAW, 0, "* Raw Kapalı"},
        {"/creq +m auto", OPT_DCC_CHAT_REQUESTS, 1, "* DCC Chat Otomatik Kabul Edilecek"},
        {"/creq bogus", OPT_DCC_CHAT_REQUESTS, 1, "* DCC Chat Otomatik Kabul Edilecek"},
        {"/sreq ignore", OPT_DCC_SEND_REQUESTS, 2, "* DCC Gönderme Isteklerini Red Et"},
        {"/pdcc 5", OPT_PDCC_SIZE, 500000, "* Pdcc Açık"},
        {"/pdcc nonsense", OPT_PDCC_SIZE, 0, "* Pdcc Kapalı"},
        {"/sound off", OPT_SOUND_ACCEPT_REQUESTS, 0, "* Ses Istekleri Kapalı"},
        {"/dlevel 0", OPT_DEFAULT_USER_LEVEL, 1, "* Varsayılan Remote Kullanıcı Düzeyi Değişiyor 1"},
        {"/dlevel 5000", OPT_DEFAULT_USER_LEVEL, 999, "* Varsayılan Remote Kullanıcı Düzeyi Değişiyor 999"},
        {"/ignore off", OPT_IGNORE_ENABLED, 0, "* Ignore Kapalı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run(c.command);
        EXPECT_EQ(opt(c.option), c.value);
        ASSERT_FALSE(lines(chan).empty());
        EXPECT_EQ(lines(chan).back(), c.shown);
    }
    EXPECT_EQ(opt(OPT_DCC_CHAT_NO_ACTIVATE), 1);
    EXPECT_TRUE(take_sent().empty());
}

TEST_F(CtcpCommands, SoundSendsTheRequestAndShowsItsEcho)
{
    run("/sound #c hello.wav");
    run("/sound #c \"my song.wav\" listen");
    run("/sound nick ding.wav");
    EXPECT_EQ(take_sent(), (std::vector<std::string>{"PRIVMSG #c :\x01SOUND hello.wav\x01\n",
                                                     "PRIVMSG #c :\x01SOUND \"my song.wav\" listen\x01\n",
                                                     "PRIVMSG nick :\x01SOUND ding.wav\x01\n"}));
    EXPECT_EQ(lines(chan), (std::vector<std::string>{"[SOUND]", "* me listen", "-> [nick] SOUND"}));
    // In the status window a file without a target has nowhere to go.
    CommandCall call;
    call.window = status()->hwnd.get();
    call.conn = conn;
    call.tokens = {"sound", "x.wav"};
    call.line = "sound x.wav";
    cmd_sound(call);
    EXPECT_TRUE(take_sent().empty());
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors.back(), "* /sound: Kanalda Değilsiniz");
}

// /sound to "=nick": a nick without a chat and a chat that is not open each
// give their own text, shown as it stands; nothing is sent anywhere.
TEST_F(CtcpCommands, SoundToADccChatNamesWhatIsMissing)
{
    for (const char* nick : {"bob", "ann"}) {
        WindowRecord* rec = open(std::string("Chat ") + nick, kWinQuery, kQueryDccChat);
        DccChat& chat = rec->state_slots.get(dcc_chat_slot);
        chat.window = rec;
        chat.conn = conn;
        chat.nick = nick;
        chat.state = std::string(nick) == "bob" ? kChatEnded : kChatConnecting;
    }
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"/sound =zed ding.wav", "* /sound: DCC Chat Kullanıcısı Yok"},
        {"/sound =bob ding.wav", "* /sound: DCC Chat Aktif Değil"},
        {"/sound =ANN ding.wav hello", "* /sound: DCC Chat Aktif Değil"},
        {"/sound = ding.wav", "* /sound: Yetersiz veya eksik parametre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        g_errors.clear();
        run(c.line);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], c.error);
        EXPECT_TRUE(take_sent().empty());
    }
}

TEST_F(CtcpCommands, IgnoreSwitchesBuildTheEntry)
{
    feed(":srv 005 me NETWORK=TestNet :are supported");
    struct Step {
        const char* command;
        std::vector<std::string> list;
        const char* shown;
    } steps[] = {
        {"/ignore -w nick", {"nick!*@*,private,channel,notice,ctcp,dcc,invite,codes"},
         "* nick!*@* Rededilenler (Ignore) Listesine Eklendi"},
        {"/ignore -rwp nick", {"nick!*@*,channel,notice,ctcp,dcc,invite,codes"},
         "* nick!*@* İçin Reddetme (Ignore) güncellendi"},
        {"/ignore -rw nick", {}, "* nick!*@* Rededilenler (Ignore) Listesinden Çıkarıldı"},
        {"/ignore -pu120 bob", {"bob!*@*,private,\"TestNet\""},
         "* bob!*@* Rededilenler (Ignore) Listesine 120 Saniyelik Eklendi"},
        {"/ignore -tx *!*@x.example OtherNet", {"bob!*@*,private,\"TestNet\"", "*!*@x.example,ctcp,exclude,\"OtherNet\""},
         "* *!*@x.example Rededilenler (Ignore) Listesine Eklendi"},
        {"/ignore a 2", {"bob!*@*,private,\"TestNet\"", "*!*@x.example,ctcp,exclude,\"OtherNet\"",
                         "*!*@h.example,private,channel,notice,ctcp,dcc,invite,codes,\"TestNet\""},
         "* *!*@h.example Rededilenler (Ignore) Listesine Eklendi"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        run(s.command);
        EXPECT_EQ(entries(main_settings.ignore_list), s.list);
        ASSERT_FALSE(lines(chan).empty());
        EXPECT_EQ(lines(chan).back(), s.shown);
    }
    EXPECT_EQ(ignore_timed_seconds("bob!*@*"), 120);
    clear(chan);
    run("/ignore -l");
    EXPECT_EQ(lines(chan), (std::vector<std::string>{"* Ignore Listesi:", "bob!*@* (p) [2] - TestNet",
                                                    "*!*@h.example (pcntdik) - TestNet"}));
    clear(chan);
    run("/ignore -lt");
    EXPECT_TRUE(lines(chan).size() == 2u && lines(chan)[1] == "*!*@h.example (pcntdik) - TestNet")
        << ::testing::PrintToString(lines(chan));
    // Without a mask, -r empties the network's entries (the other network's stay).
    run("/ignore -r");
    EXPECT_EQ(entries(main_settings.ignore_list), std::vector<std::string>{"*!*@x.example,ctcp,exclude,\"OtherNet\""});
    EXPECT_EQ(lines(chan).back(), "* Ignore Listesi Temizlendi");
    run("/ignore -rw");
    EXPECT_EQ(main_settings.ignore_list, nullptr);
    run("/ignore");
    EXPECT_EQ(lines(chan).back(), "* Ignore Açık");
    run("/ignore -l");
    EXPECT_EQ(lines(chan).back(), "* Ignore Listesi Boş");
    // A nick the address list does not know waits for USERHOST.
    run("/ignore zed 3");
    EXPECT_EQ(take_sent().back(), "USERHOST zed\n");
    feed(":srv 302 me :zed=+z@zed.example");
    EXPECT_EQ(entries(main_settings.ignore_list).size(), 1u);
}

// An entry whose type is the word "all" (as the settings file may hold it)
// ignores every type: it is listed as "(all)" and under every type letter,
// as an entry without types is; one of its own types is listed by letter.
// A long network name or info text is cut to its field between letters: a
// Turkish letter across the limit went half into the list, its file and
// every listing.
TEST_F(CtcpCommands, UserListFieldsAreCutBetweenLetters)
{
    auto letters = [](const char* head, std::size_t n) {
        std::string s = head;
        for (std::size_t k = 0; k < n; ++k) s += "ş";
        return s;
    };
    struct Case {
        std::string command;
        StringNode* const* list;
        std::size_t longest;  // the field's limit
    } cases[] = {
        // The limit falls inside a letter after the odd lead.
        {"/ignore bob " + letters("x", 200), &main_settings.ignore_list, 256},
        {"/aop bob #c " + letters("x", 200), &main_settings.aop_list, 256},
        {"/auser 5 *!*@h.example " + letters("x", 600), &g_users->lines, 1024},
        {"/auser 6 *!*@i.example " + letters("", 600), &g_users->lines, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 24));
        run(c.command);
        const std::vector<std::string> got = entries(*c.list);
        ASSERT_FALSE(got.empty());
        const std::string& entry = got.back();
        bool well_formed = true;
        for (std::size_t k = 0; k < entry.size() && well_formed;) {
            const int n = utf8_sequence_at(entry, k);
            well_formed = n > 0;
            k += static_cast<std::size_t>(n);
        }
        EXPECT_TRUE(well_formed) << "a letter cut in two";
        const std::size_t start = entry.find("ş") - (c.command.find(" x") != std::string::npos ? 1 : 0);
        const std::size_t end = entry.rfind("ş") + 2;
        EXPECT_LE(end - start, c.longest);
        EXPECT_GE(end - start, c.longest - 1);
    }
}

TEST_F(CtcpCommands, IgnoreListingShowsAnAllEntryAsAll)
{
    main_settings.ignore_list = strlist_append(main_settings.ignore_list, "every!*@*,all", 0);
    main_settings.ignore_list = strlist_append(main_settings.ignore_list, "bare!*@*", 0);
    main_settings.ignore_list = strlist_append(main_settings.ignore_list, "some!*@*,ctcp", 0);
    struct Case {
        const char* command;
        std::vector<std::string> shown;
    } cases[] = {
        {"/ignore -l", {"* Ignore Listesi:", "every!*@* (all)", "bare!*@* (all)", "some!*@* (t)"}},
        {"/ignore -lp", {"* Ignore Listesi:", "every!*@* (all)", "bare!*@* (all)"}},
        {"/ignore -lt", {"* Ignore Listesi:", "every!*@* (all)", "bare!*@* (all)", "some!*@* (t)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        clear(chan);
        run(c.command);
        EXPECT_EQ(lines(chan), c.shown);
    }
    // The entry ignores what the listing says.
    EXPECT_NE(ignore_match("every!u@h", "private", nullptr, conn), nullptr);
}

TEST_F(CtcpCommands, AopListingShowsChannels)
{
    run("/aop -w nick #a #b");
    run("/aop -w other");
    EXPECT_EQ(entries(main_settings.aop_list), (std::vector<std::string>{"nick!*@*,#a,#b", "other!*@*"}));
    clear(chan);
    run("/aop -l");
    EXPECT_EQ(lines(chan), (std::vector<std::string>{"* Oto-Op listesi:", "nick!*@* (#a,#b)", "other!*@* (all channels)"}));
    run("/aop -r");
    EXPECT_EQ(main_settings.aop_list, nullptr);
}

// On a network, an entry added without channels carries the network alone;
// removing it by its nick (no channels named) takes the whole entry away,
// and so does removing one that has channels.
TEST_F(CtcpCommands, RemovingAUserListEntryOnTheNetworkTakesItAway)
{
    feed(":srv 005 me NETWORK=TestNet :are supported");
    struct Case {
        const char* add;
        const char* remove;
        StringNode** list;
        const char* stored;   // the entry after adding
        const char* removed;  // the text shown by the removal
    } cases[] = {
        {"/aop nick", "/aop -r nick", &main_settings.aop_list, "nick!*@*,\"TestNet\"",
         "* nick!*@* Otoo-op Listesinden Çıkarıldı"},
        {"/aop nick #a #b", "/aop -r nick", &main_settings.aop_list, "nick!*@*,#a,#b,\"TestNet\"",
         "* nick!*@* Otoo-op Listesinden Çıkarıldı"},
        {"/avoice nick", "/avoice -r nick", &main_settings.avoice_list, "nick!*@*,\"TestNet\"",
         "* nick!*@* Oto-voice Listesinden Silindi"},
        {"/protect nick", "/protect -r nick", &main_settings.protect_list, "nick,\"TestNet\"",
         "* nick Koruma Listesinden Çıkarıldı"},
        {"/protect nick #a", "/protect -r nick", &main_settings.protect_list, "nick,#a,\"TestNet\"",
         "* nick Koruma Listesinden Çıkarıldı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add);
        run(c.add);
        EXPECT_EQ(entries(*c.list), std::vector<std::string>{c.stored});
        run(c.remove);
        EXPECT_TRUE(entries(*c.list).empty()) << ::testing::PrintToString(entries(*c.list));
        ASSERT_FALSE(lines(chan).empty());
        EXPECT_EQ(lines(chan).back(), c.removed);
        // Removed once more: not there.
        run(c.remove);
        EXPECT_NE(lines(chan).back(), c.removed);
    }
}

// Every list shows between separator lines: one before its header and one
// after its last entry. Listed twice in a row, the two listings share the
// separator between them.
TEST_F(CtcpCommands, ListingsStandBetweenSeparatorLines)
{
    struct Case {
        const char* add;
        const char* list;
        const char* header;
        const char* entry;
        const char* footer;  // a closing line of the listing, or null
    } cases[] = {
        {"/ignore -w nick", "/ignore -l", "* Ignore Listesi:", "nick!*@* (pcntdik)", nullptr},
        {"/aop -w nick #a", "/aop -l", "* Oto-Op listesi:", "nick!*@* (#a)", nullptr},
        {"/avoice -w nick", "/avoice -l", "* Oto-Voice listesi:", "nick!*@* (all channels)", nullptr},
        {"/protect -w nick", "/protect -l", "* Koruma Listesi:", "nick (all channels)", nullptr},
        {"/auser 10 nick", "/ulist 10", "* Remote Kullanıcı Listesi:", "10:nick", "* Kullanıcı Listesi Sonu"},
    };
    // The stored lines with the separators; a marker line (empty) that the
    // window may draw above new lines is not part of the listing.
    auto stored = [this] {
        std::vector<std::string> out;
        for (const StringNode* n = chan->lines; n; n = n->next)
            if (!n->text.empty()) out.push_back(n->text);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        run(c.add);
        clear(chan);
        run("/ignore on");   // a line before the listing
        std::vector<std::string> listing{c.header, c.entry};
        if (c.footer) listing.push_back(c.footer);
        listing.push_back("-");
        std::vector<std::string> want{"* Ignore Açık", "-"};
        want.insert(want.end(), listing.begin(), listing.end());
        run(c.list);
        EXPECT_EQ(stored(), want);
        run(c.list);
        want.insert(want.end(), listing.begin(), listing.end());
        EXPECT_EQ(stored(), want);
    }
}

TEST_F(CtcpCommands, UsersAndLevelsAreEditedListedAndRemoved)
{
    run("/auser 10 peer");
    run("/auser -a 20 peer");
    run("/auser 30,40 *!*@x.example a friend");
    run("/guser 5 a");        // the address list knows a: masked by type 6
    run("/iuser peer the peer");
    EXPECT_EQ(entries(g_users->lines), (std::vector<std::string>{"20,10:peer the peer", "30,40:*!*@x.example a friend",
                                                                "5:a!*u@h.example"}));
    clear(chan);
    run("/ulist >15");
    EXPECT_EQ(lines(chan), (std::vector<std::string>{"* Remote Kullanıcı Listesi:", "20,10:peer the peer",
                                                    "30,40:*!*@x.example a friend", "* Kullanıcı Listesi Sonu"}));
    clear(chan);
    run("/ulist 5");
    EXPECT_EQ(lines(chan).size(), 3u);
    run("/rlevel -r 40,10");
    EXPECT_EQ(lines(chan).back(), "* 2 Kullanıcısı Levellerden Silindi");
    run("/rlevel 30");
    EXPECT_EQ(entries(g_users->lines), (std::vector<std::string>{"20:peer the peer", "5:a!*u@h.example"}));
    run("/rlevel 99");
    EXPECT_EQ(lines(chan).back(), "* Kullanıcı Listesinde Benzeri veya Silinmiş Kullanıcı Yok");
    run("/ruser peer");
    EXPECT_EQ(entries(g_users->lines), std::vector<std::string>{"5:a!*u@h.example"});
    run("/rlevel -r");
    run("/ulist <");
    EXPECT_EQ(g_errors, (std::vector<std::string>{"* /rlevel: Yetersiz veya eksik parametre",
                                                  "* /ulist: Geçersiz parametre"}));
}

// /rlevel with a level name takes out the users whose first level is that
// name whatever the case of its Turkish letters, as /rlevel -r and the
// event lines take the name; a name a letter apart is another level.
TEST_F(CtcpCommands, RlevelIgnoresTheCaseOfTurkishLetters)
{
    struct Case {
        const char* command;
        const char* shown;
        std::vector<std::string> left;
    } const cases[] = {
        {"/rlevel çaydı", "* Kullanıcı Listesinde Benzeri veya Silinmiş Kullanıcı Yok",
         {"Çaycı,5:cay", "=ÇAYCI:big", "5,çaycı:second", "İzci:izci"}},
        {"/rlevel ÇAYCI", "* 2 Kullanıcısı Levellerden Silindi", {"5,çaycı:second", "İzci:izci"}},
        {"/rlevel izci", "* 1 Kullanıcısı Levellerden Silindi", {"Çaycı,5:cay", "=ÇAYCI:big", "5,çaycı:second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const char* entry : {"Çaycı,5 cay", "=ÇAYCI big", "5,çaycı second", "İzci izci"})
            run(std::string("/auser ") + entry);
        clear(chan);
        run(c.command);
        EXPECT_EQ(lines(chan).back(), c.shown);
        EXPECT_EQ(entries(g_users->lines), c.left);
        for (const char* nick : {"cay", "big", "second", "izci"})
            run(std::string("/ruser ") + nick);
    }
}

TEST_F(CtcpCommands, TheFloodGuardsIgnoreLineIsRunWithoutEvaluation)
{
    // A host that holds identifiers and a command separator.
    irc_run_plain(conn, "/!ignore -u60 *!*@evil$me|echo.example");
    EXPECT_EQ(entries(main_settings.ignore_list).size(), 1u);
    ASSERT_NE(main_settings.ignore_list, nullptr);
    EXPECT_EQ(main_settings.ignore_list->text.rfind("*!*@evil$me|echo.example,", 0), 0u)
        << main_settings.ignore_list->text;
    EXPECT_EQ(ignore_timed_seconds("*!*@evil$me|echo.example"), 60);
}

}  // namespace
}  // namespace chat_test
