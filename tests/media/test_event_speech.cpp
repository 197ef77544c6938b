// Speech settings and event speech: the [agent] settings as the file holds
// them, the text preparation, and server lines spoken through the real
// synthesizer (its queue checked, and its speech written to a file).
#include <gtest/gtest.h>

#include <QProcess>
#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "program/subsystems.h"
#include "app/window_options.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "dcc/dcc_engine.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/lists/notify_list.h"
#include "irc/numerics/isupport.h"
#include "irc/printed_lines.h"
#include "options/agent_page.h"
#include "media/agent_settings.h"
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "platform/platform_utils.h"
#include "media/event_speech.h"
#include "model/window_speech.h"
#include "app/window_open.h"
#include "model/connection.h"
#include "model/tip_events.h"
#include "model/window_record.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"

namespace {

std::string ini_value(const char* section, const char* key)
{
    std::string out;
    ini_read(section, key, "", out, 1024, main_ini_path);
    return out;
}

class SpeechSettings : public ::testing::Test {
protected:
    void SetUp() override { saved_ = agent_settings; }
    void TearDown() override { agent_settings = saved_; }
    TempSettingsDir settings_{"kest_agent_"};
    AgentSettings saved_;
};

}  // namespace

TEST_F(SpeechSettings, ShortListsKeepTheirDefaultsAndBadLexiconEntriesGo)
{
    ini_write("agent", "enable", "1", main_ini_path);
    ini_write("agent", "lang", "0x041f", main_ini_path);
    ini_write("agent", "speech", "120,,80", main_ini_path);  // the rest (and the empty item) default
    ini_write("agent", "channel", "0,1,0", main_ini_path);
    ini_write("agent", "pos", "300,-4", main_ini_path);
    ini_write("lexicon", "n0", "lol,laughing", main_ini_path);
    ini_write("lexicon", "n1", "nocomma", main_ini_path);
    ini_write("lexicon", "n2", "brb,be right back", main_ini_path);
    ini_write("lexicon", "n3", ",no word", main_ini_path);
    agent_load_settings();
    const AgentSettings& s = agent_settings;
    EXPECT_EQ(s.enable, 1);
    EXPECT_EQ(s.lang, 1055);
    const int speech[13] = {120, 60, 80, 1, 180, 10, 50, 1, 1, 1, 0, 50, 1};
    EXPECT_TRUE(std::equal(speech, speech + 13, s.speech));
    const int channel[9] = {0, 1, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(std::equal(channel, channel + 9, s.channel));
    EXPECT_EQ(s.pos[0], 300);
    EXPECT_EQ(s.pos[1], -4);
    ASSERT_EQ(s.lexicon.size(), 2u);
    EXPECT_EQ(s.lexicon[1], (std::pair<std::string, std::string>{"brb", "be right back"}));

    // Saved and read again: the same values, the lexicon renumbered.
    agent_settings.speech[6] = 25;
    agent_save_settings();
    EXPECT_EQ(ini_value("agent", "speech"), "120,60,80,1,180,10,25,1,1,1,0,50,1");
    EXPECT_EQ(ini_value("agent", "lang"), "0x041f");
    EXPECT_EQ(ini_value("lexicon", "n1"), "brb,be right back");
    EXPECT_EQ(ini_value("lexicon", "n2"), "");
    agent_load_settings();
    EXPECT_EQ(agent_settings.speech[6], 25);
    EXPECT_EQ(agent_settings.lexicon.size(), 2u);

    // Nothing stored: every default, and the locale's language.
    ini_remove_section(main_ini_path, "[agent]");
    agent_load_settings();
    EXPECT_EQ(agent_settings.enable, 0);
    EXPECT_EQ(agent_settings.speech[0], 150);
    EXPECT_EQ(agent_settings.lang, agent_default_lang());
}

// Every event kind speaks by one switch of the [agent] lists: "channel"
// (message, notice, CTCP, join and part, kick, mode, topic, nick, quit),
// "private" (message, notice, CTCP, nick) and "other" (connect, notice,
// notify, transfers, chat, invite, away). Each switch alone makes its kinds
// speak, and every other switch on leaves them silent without it.
TEST_F(SpeechSettings, EachEventKindReadsItsOwnSwitch)
{
    enum { kChannel, kPrivate, kOther, kNone };
    struct Case {
        int kind;
        int option;  // the tip option it is announced under
        int list, index;
    } cases[] = {
        {1, TIPOPT_CHAN_MESSAGE, kChannel, 0}, {2, TIPOPT_CHAN_MESSAGE, kChannel, 0},
        {45, TIPOPT_CHAN_MESSAGE, kChannel, 0}, {3, TIPOPT_PRIV_MESSAGE, kPrivate, 0},
        {4, TIPOPT_PRIV_MESSAGE, kPrivate, 0}, {46, TIPOPT_PRIV_MESSAGE, kPrivate, 0},
        {5, TIPOPT_CHAN_NOTICE, kChannel, 1}, {6, TIPOPT_PRIV_NOTICE, kPrivate, 1},
        {7, TIPOPT_NOTICE, kOther, 1}, {8, TIPOPT_CHAN_CTCP, kChannel, 2},
        {8, TIPOPT_PRIV_CTCP, kPrivate, 2}, {9, TIPOPT_CHAN_JOINPART, kChannel, 3},
        {10, TIPOPT_CHAN_JOINPART, kChannel, 3}, {11, TIPOPT_CHAN_JOINPART, kChannel, 3},
        {12, TIPOPT_CHAN_JOINPART, kChannel, 3}, {13, TIPOPT_CHAN_JOINPART, kChannel, 3},
        {14, TIPOPT_CHAN_KICK, kChannel, 4}, {15, TIPOPT_CHAN_KICK, kChannel, 4},
        {17, TIPOPT_PRIV_NICK, kPrivate, 3}, {17, TIPOPT_CHAN_NICK, kChannel, 7},
        {18, TIPOPT_INVITE, kOther, 5}, {19, TIPOPT_CONNECT, kOther, 0},
        {20, TIPOPT_CONNECT, kOther, 0}, {21, TIPOPT_NOTIFY, kOther, 2},
        {44, TIPOPT_NOTIFY, kOther, 2}, {23, TIPOPT_CHAT, kOther, 4},
        {24, TIPOPT_CHAT, kOther, 4}, {25, TIPOPT_CHAT, kOther, 4},
        {26, TIPOPT_CHAT, kOther, 4}, {37, TIPOPT_CHAT, kOther, 4},
        {38, TIPOPT_CHAT, kOther, 4}, {27, TIPOPT_SENDGET, kOther, 3},
        {28, TIPOPT_SENDGET, kOther, 3}, {29, TIPOPT_SENDGET, kOther, 3},
        {30, TIPOPT_SENDGET, kOther, 3}, {31, TIPOPT_SENDGET, kOther, 3},
        {32, TIPOPT_SENDGET, kOther, 3}, {33, TIPOPT_SENDGET, kOther, 3},
        {34, TIPOPT_CHAN_MODE, kChannel, 5}, {35, TIPOPT_CHAN_MODE, kChannel, 5},
        {39, TIPOPT_CHAN_QUIT, kChannel, 8}, {40, TIPOPT_CHAN_TOPIC, kChannel, 6},
        {41, TIPOPT_CHAN_TOPIC, kChannel, 6}, {42, TIPOPT_AWAY, kOther, 6},
        {43, TIPOPT_AWAY, kOther, 6},
        // Kinds that are never spoken.
        {16, TIPOPT_CHAN_MESSAGE, kNone, 0}, {22, TIPOPT_CHAN_MESSAGE, kNone, 0},
        {0, TIPOPT_CHAN_MESSAGE, kNone, 0}, {47, TIPOPT_CHAN_MESSAGE, kNone, 0},
    };
    auto set_all = [](int v) {
        std::fill(std::begin(agent_settings.channel), std::end(agent_settings.channel), v);
        std::fill(std::begin(agent_settings.priv), std::end(agent_settings.priv), v);
        std::fill(std::begin(agent_settings.other), std::end(agent_settings.other), v);
    };
    auto switch_of = [](int list, int index) -> int& {
        return list == kChannel ? agent_settings.channel[index]
                                : list == kPrivate ? agent_settings.priv[index] : agent_settings.other[index];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " option " + std::to_string(c.option));
        set_all(1);
        if (c.list == kNone) {
            EXPECT_FALSE(speak_switch(c.kind, c.option));
            continue;
        }
        EXPECT_TRUE(speak_switch(c.kind, c.option));
        switch_of(c.list, c.index) = 0;
        EXPECT_FALSE(speak_switch(c.kind, c.option)) << "its own switch off";
        set_all(0);
        switch_of(c.list, c.index) = 1;
        EXPECT_TRUE(speak_switch(c.kind, c.option)) << "its own switch alone";
    }
}

TEST_F(SpeechSettings, TextPreparation)
{
    agent_settings.lexicon = {{"lol", "laughing"}, {"kest", "kesst"}};
    struct Case {
        const char* in;
        bool whole;
        bool lower;
        const char* out;
    };
    const Case cases[] = {
        {"\\spd=300\\fast \\Pit=2\\\\vol=9\\x", false, false, "fast x"},
        {"\\spd=\\ stays", false, false, "\\spd=\\ stays"},           // a tag without digits stays
        {"\\chr=\"whisper\"\\hi\\emp\\ there\\RST\\", false, false, "hi there"},
        {"a^b_c`d|e", false, false, "a b c d e"},
        {"\x02" "bold\x02 \x03" "4,12red\x03 \x1funder\x0f", false, false, "bold red under"},
        {"LOL lolly", false, false, "laughing laughingly"},
        {"LOL lolly", true, false, "laughing lolly"},                  // whole words only
        {"Kest Rocks", false, true, "kesst rocks"},
        {"x", false, false, "x"},                                      // one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(agent_prepare_text(c.in, c.whole, c.lower), c.out);
    }
    struct Clean {
        const char* in;
        const char* out;
    };
    const Clean cleans[] = {
        {"   hello.....  ", "hello..."}, {"wow!!! ok", "wow! ok"}, {"a:!?, b", "a: b"}, {"   ", ""},
    };
    for (const Clean& c : cleans)
        EXPECT_EQ(agent_clean_text(c.in), c.out) << c.in;
    // Whole words: a letter beyond ASCII is a letter too, in every locale;
    // blanks, digits and marks are not.
    agent_settings.lexicon = {{"ay", "moon"}};
    const Case whole[] = {
        {"\xc3\xa7" "ay ay", true, false, "\xc3\xa7" "ay moon"},          // "çay ay"
        {"ay\xc5\x9f" " ay.", true, false, "ay\xc5\x9f" " moon."},        // "ayş ay."
        {"\xc4\xb1" "ay", true, false, "\xc4\xb1" "ay"},                  // "ıay"
        {"ay", true, false, "moon"},
        {"1ay2 (ay)", true, false, "1moon2 (moon)"},
        {"\xc3\xa7" "ay", false, false, "\xc3\xa7" "moon"},               // without the switch
    };
    for (const Case& c : whole) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(agent_prepare_text(c.in, c.whole, c.lower), c.out);
    }
    // Case is ignored for every letter, not only A to Z: the capitals of
    // a Turkish word find its entry, whatever length their bytes have.
    agent_settings.lexicon = {{"\xc5\x9f" "eker", "sugar"}, {"izmir", "izmeer"}};   // "şeker"
    const Case turkish[] = {
        {"\xc5\x9e" "EKER \xc5\x9e" "eker \xc5\x9f" "eker", false, false, "sugar sugar sugar"}, // "ŞEKER Şeker şeker"
        {"\xc4\xb0" "ZM\xc4\xb0" "R'de", false, false, "izmeer'de"},                           // "İZMİR'de"
        {"\xc5\x9f" "ekerli \xc5\x9e" "EKER", true, false, "\xc5\x9f" "ekerli sugar"},          // "şekerli ŞEKER"
        {"\xc5\x9e" "EKERL\xc4\xb0", true, false, "\xc5\x9e" "EKERL\xc4\xb0"},                 // "ŞEKERLİ": not a whole word
        {"seker \xff" "eker", false, false, "seker \xff" "eker"},                                  // no ş, a stray byte
    };
    for (const Case& c : turkish) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(agent_prepare_text(c.in, c.whole, c.lower), c.out);
    }
    // A lexicon that would grow the text past its limit stops there.
    agent_settings.lexicon = {{"a", std::string(100, 'b')}};
    const std::string grown = agent_apply_lexicon(std::string(100, 'a'), false);
    EXPECT_LE(grown.size(), 4150u);
    EXPECT_GT(grown.size(), 100u);
}

namespace {

// A registered link with speech on; lines come from the server.
class EventSpeech : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = agent_settings;
        ASSERT_FALSE(speech_program().empty()) << "espeak-ng is not installed";
        test_app();
        app_install_subsystems();
        conn_ = conn_new(nullptr);
        ASSERT_TRUE(conn_);
        ASSERT_TRUE(wire_.ok());
        wire_.attach(conn_);
        conn_->server_name = "irc.x";
        conn_->live_identity[2] = "me";
        conn_->live_identity[3] = "me_";
        irc_state_new_link(conn_);
        status_ = buffer_window_open(conn_, "Status", kWinStatus);
        irc_dispatch_line(":srv.x 001 me :Welcome me!u@h", conn_);
        speech_stop();
        agent_settings = AgentSettings{};
        agent_settings.enable = 1;
        agent_settings.lang = 1033;
    }
    void TearDown() override
    {
        speech_stop();
        agent_settings = saved_;
        if (status_)
            buffer_window_free(status_);
        conn_->socket = -1;
        conn_free(conn_);
    }
    // The waiting texts without their speed prefixes.
    std::vector<std::string> spoken() const
    {
        std::vector<std::string> out;
        for (const std::string& t : speech_waiting())
            out.push_back(t.substr(t.find("\\vol=") == std::string::npos ? 0 : t.find('\\', t.find("\\vol=") + 1) + 1));
        return out;
    }
    HookGuard hooks_;
    TestWire wire_;
    Connection* conn_ = nullptr;
    WindowRecord* status_ = nullptr;
    TempSettingsDir settings_{"kest_speech_"};
    AgentSettings saved_;
};

WindowRecord* channel_window(const char* name)
{
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w->type == kWinChannel && w->name == name)
            return w;
    return nullptr;
}

}  // namespace

TEST_F(EventSpeech, ServerLinesAreSpokenAsTheirSwitchesSay)
{
    irc_dispatch_line(":me!u@h JOIN #Kest", conn_);
    irc_dispatch_line(":me!u@h JOIN #other", conn_);
    speech_stop();
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :Hello There", conn_);
    irc_dispatch_line(":Bob!u@h JOIN #Kest", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG me :psst", conn_);
    irc_dispatch_line(":Bob!u@h PART #Kest", conn_);
    irc_dispatch_line(":Bob!u@h INVITE me #Secret", conn_);
    const std::vector<std::string> want = {
        agent_prepare_text(text_fill_id(321, {"bob", "kest"}) + "Hello There", false, true),
        text_fill_id(332, {"bob", "kest"}),
        text_fill_id(323, {"bob"}) + "psst",
        text_fill_id(334, {"bob", "kest"}),
        text_fill_id(339, {"bob", "secret"}),
    };
    EXPECT_EQ(spoken(), want);
    // The prefix carries speed, pitch and volume.
    ASSERT_FALSE(speech_waiting().empty());
    EXPECT_EQ(speech_waiting().front().rfind("\\spd=150\\\\pit=60\\\\vol=65535\\", 0), 0u);

    // Switches off: join/part of the channel list, and invite of the others.
    speech_stop();
    agent_settings.channel[3] = 0;
    agent_settings.other[5] = 0;
    irc_dispatch_line(":Carl!u@h JOIN #Kest", conn_);
    irc_dispatch_line(":Bob!u@h INVITE me #Secret", conn_);
    EXPECT_TRUE(speech_waiting().empty());

    // One window's mode off: that channel is silent, the other still speaks.
    WindowRecord* kest = channel_window("#Kest");
    ASSERT_TRUE(kest);
    win_set_speech(kest->hwnd.get(), 0);
    EXPECT_EQ(ini_value("speak", "#Kest"), "off");
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :quiet", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG #other :loud", conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{text_fill_id(321, {"bob", "other"}) + "loud"}));
    // Back to the global switch: the key goes; with the switch off, silence.
    win_set_speech(kest->hwnd.get(), 2);
    EXPECT_EQ(ini_value("speak", "#Kest"), "");
    speech_stop();
    agent_settings.enable = 0;
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :nobody hears", conn_);
    EXPECT_TRUE(speech_waiting().empty());
    // ... but a window switched on speaks alone.
    win_set_speech(kest->hwnd.get(), 1);
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :heard", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG #other :not heard", conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{text_fill_id(321, {"bob", "kest"}) + "heard"}));
    EXPECT_EQ(win_speech_on_count(), 1);
    win_set_speech(kest->hwnd.get(), 2);
    EXPECT_EQ(win_speech_on_count(), 0);
    // A window closed while it speaks leaves no speaker counted behind.
    win_set_speech(kest->hwnd.get(), 1);
    win_set_speech(kest->hwnd.get(), 1);
    EXPECT_EQ(win_speech_on_count(), 1);
    win_close(kest->hwnd.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(win_speech_on_count(), 0);
}

TEST_F(EventSpeech, ActionsSayTheChannelOnlyWhenItChanged)
{
    irc_dispatch_line(":me!u@h JOIN #a", conn_);
    irc_dispatch_line(":me!u@h JOIN #b", conn_);
    speech_stop();
    const char* lines[] = {
        ":Bob!u@h PRIVMSG #a :\x01" "ACTION waves\x01",
        ":Bob!u@h PRIVMSG #a :\x01" "ACTION waves again\x01",
        ":Bob!u@h PRIVMSG #b :\x01" "ACTION waves\x01",
    };
    for (const char* l : lines)
        irc_dispatch_line(l, conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{text_fill_id(323, {"bob"}) + "waves",
                                                  text_fill_id(324, {"bob"}) + "waves again",
                                                  text_fill_id(323, {"bob"}) + "waves"}));
    // With the switch off the nick is always said with its own text.
    speech_stop();
    agent_settings.speech[kSpeechChannelOnce] = 0;
    irc_dispatch_line(lines[0], conn_);
    irc_dispatch_line(lines[1], conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{text_fill_id(323, {"bob"}) + "waves",
                                                  text_fill_id(323, {"bob"}) + "waves again"}));
}

// Lower case reaches every letter of nick, channel and message, not only A
// to Z; a Turkish voice hears the capital I as the dotless one, any other
// voice as i. Switched off, the text keeps its case.
TEST_F(EventSpeech, LowerCaseTakesEveryLetterAsTheVoiceReadsIt)
{
    irc_dispatch_line(":me!u@h JOIN #I\xc5\x9eIK", conn_);                       // "#IŞIK"
    const char* line = ":\xc3\x96ZG\xc3\x9cR!u@h PRIVMSG #I\xc5\x9eIK :\xc4\xb0STANBUL I\xc5\x9eIK \xc3\x87O\xc4\x9e"; // ÖZGÜR: İSTANBUL IŞIK ÇOĞ
    struct Case {
        int lang;
        int lower;
        const char* said;
    };
    const Case cases[] = {
        {1055, 1, "\xc3\xb6zg\xc3\xbcr (\xc4\xb1\xc5\x9f\xc4\xb1k): istanbul \xc4\xb1\xc5\x9f\xc4\xb1k \xc3\xa7o\xc4\x9f"}, // özgür (ışık): istanbul ışık çoğ
        {1033, 1, "\xc3\xb6zg\xc3\xbcr (i\xc5\x9fik): istanbul i\xc5\x9fik \xc3\xa7o\xc4\x9f"},                           // özgür (işik): istanbul işik çoğ
        {1055, 0, "\xc3\x96ZG\xc3\x9cR (I\xc5\x9eIK): \xc4\xb0STANBUL I\xc5\x9eIK \xc3\x87O\xc4\x9e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lang) + " " + std::to_string(c.lower));
        speech_stop();
        agent_settings.lang = c.lang;
        agent_settings.speech[kSpeechLowerNicks] = c.lower;
        agent_settings.speech[kSpeechLowerChannels] = c.lower;
        agent_settings.speech[kSpeechLowerMessages] = c.lower;
        irc_dispatch_line(line, conn_);
        irc_dispatch_line(line, conn_); // a message said again: the same words
        EXPECT_EQ(spoken(), (std::vector<std::string>{c.said, c.said}));
    }
}

// A text that is mostly symbols is dropped only while its switch is on,
// whatever the lower-case switches say.
TEST_F(EventSpeech, MostlySymbolsAreDroppedByTheirOwnSwitch)
{
    const std::string symbols = "#$%&*#$%&*#$%&*#$%&*#$%&*#$%&*#$%&*#$%&*#$%&*#$%&*";
    struct Case {
        int drop, lower;
        std::string text;
        bool spoken;
    } cases[] = {
        {0, 1, symbols, true},
        {0, 0, symbols, true},
        {1, 0, symbols, false},
        {1, 1, symbols, false},
        {1, 0, "plain words here", true},
        {1, 1, "plain words here", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drop) + std::to_string(c.lower) + " " + c.text);
        speech_stop();
        agent_settings.speech[kSpeechDropSymbols] = c.drop;
        agent_settings.speech[kSpeechLowerMessages] = c.lower;
        irc_dispatch_line(":Bob!u@h PRIVMSG me :" + c.text, conn_);
        EXPECT_EQ(speech_waiting().size(), c.spoken ? 1u : 0u);
    }
}

TEST_F(EventSpeech, ALongQueueSpeedsUpAndAFullOneSpeaksNoMore)
{
    irc_dispatch_line(":me!u@h JOIN #a", conn_);
    speech_stop();
    agent_settings.speech[kSpeechFastLines] = 5;
    agent_settings.speech[kSpeechMostLines] = 8;
    for (int i = 0; i < 12; ++i)
        irc_dispatch_line(":Bob!u@h PRIVMSG #a :line " + std::to_string(i), conn_);
    ASSERT_EQ(speech_waiting().size(), 8u);
    EXPECT_EQ(speech_waiting()[4].rfind("\\spd=150\\", 0), 0u);
    EXPECT_EQ(speech_waiting()[5].rfind("\\spd=180\\", 0), 0u);
    EXPECT_NE(speech_waiting().back().find("line 7"), std::string::npos);
    // A message with its own speed tag keeps the configured speed.
    speech_stop();
    irc_dispatch_line(":Bob!u@h PRIVMSG #a :\\spd=400\\hurry", conn_);
    ASSERT_EQ(speech_waiting().size(), 1u);
    EXPECT_EQ(speech_waiting().front().find("400"), std::string::npos);
    // Mostly symbols: dropped only with its switch.
    speech_stop();
    agent_settings.speech[kSpeechDropSymbols] = 1;
    agent_settings.speech[kSpeechSymbolShare] = 50;
    TipEventText ev{"bob", "#a", "#$ ok, fine words here"};
    EXPECT_EQ(agent_speak_event(3, ev, conn_, nullptr), 1);  // the nick's words outweigh the symbols
    ev.text = "#$%&*@!~#$%&*@!~#$%&*@!~";
    EXPECT_EQ(agent_speak_event(3, ev, conn_, nullptr), 0);
    EXPECT_EQ(agent_speak_event(99, ev, conn_, nullptr), 0);  // no such kind
}

namespace {

// Speaks a prefixed text into a wave file with the synthesizer the program
// uses and its arguments, waiting at most `ms`; 1 done.
int speech_to_file(const std::string& prefixed, const std::string& wave, int ms)
{
    const std::string program = speech_program();
    if (program.empty())
        return 0;
    QProcess p;
    QStringList args;
    for (const std::string& a : speech_arguments(prefixed, wave))
        args << QString::fromStdString(a);
    p.start(QString::fromStdString(program), args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(1000);
        return 0;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? 1 : 0;
}

}  // namespace

TEST_F(EventSpeech, TheSynthesizerWritesTheSpeechToAFile)
{
    const std::string dir = settings_.path();
    const std::string prefix = "\\spd=150\\\\pit=60\\\\vol=65535\\";
    ASSERT_EQ(speech_to_file(prefix + "hi", dir + "short.wav", 20000), 1);
    ASSERT_EQ(speech_to_file(prefix + "a much longer sentence than the first one spoken here", dir + "long.wav", 20000), 1);
    const auto small = std::filesystem::file_size(dir + "short.wav");
    const auto big = std::filesystem::file_size(dir + "long.wav");
    EXPECT_GT(small, 44u);  // more than a wave header
    EXPECT_GT(big, small * 2);
    // Faster speech of the same text is shorter.
    ASSERT_EQ(speech_to_file("\\spd=400\\\\pit=60\\\\vol=65535\\a much longer sentence than the first one spoken here",
                             dir + "fast.wav", 20000), 1);
    EXPECT_LT(std::filesystem::file_size(dir + "fast.wav"), big);
    // The arguments: ranges clamped, the text after "--" as given.
    const std::vector<std::string> args = speech_arguments("\\spd=010\\\\pit=250\\\\vol=32767\\-x", std::string());
    EXPECT_EQ(args, (std::vector<std::string>{"-v", "en-US", "-s", "80", "-p", "99", "-a", "49", "--", "-x"}));
}

TEST_F(EventSpeech, NotifyEventsAreSpokenThroughTheNotifyList)
{
    ASSERT_EQ(notify_hooks.speech_tips, &agent_notify_event);
    NotifyEntry entry;
    entry.nick = "Alice";
    entry.online = 1;
    notify_hooks.speech_tips(21, &entry, conn_);
    entry.online = 0;
    notify_hooks.speech_tips(21, &entry, conn_);
    notify_hooks.speech_tips(44, nullptr, conn_);  // nobody of the (empty) list is on line
    EXPECT_EQ(spoken(), (std::vector<std::string>{agent_prepare_text(text_fill_id(344, {"alice"}), false, true),
                                                  agent_prepare_text(text_fill_id(345, {"alice"}), false, true),
                                                  agent_prepare_text(text_fill_id(371, {}), false, true)}));
    // Notify speech off: nothing.
    speech_stop();
    agent_settings.other[2] = 0;
    notify_hooks.speech_tips(21, &entry, conn_);
    EXPECT_TRUE(speech_waiting().empty());
}

namespace {

// The speech page copied into a dialog as the options dialog copies it.
class SpeechPage : public SpeechSettings {
protected:
    void SetUp() override
    {
        SpeechSettings::SetUp();
        test_app();
        agent_page_install();
        const OptionsPageDef* def = options_page_find(623);
        ASSERT_TRUE(def && def->page_template);
        dlg_template_register(*def->page_template);
        dialog_ = new QDialog;
        ASSERT_EQ(dlg_clone_page(*dialog_, def->page_template->id), 0);
        edit_.dialog = dialog_;
    }
    void TearDown() override
    {
        delete dialog_;
        agent_page_uninstall();
        SpeechSettings::TearDown();
    }
    const OptionsPageDef* page() { return options_page_find(623); }
    // Runs `act` on the modal dialog the page's button opens, then OK or Cancel.
    void on_modal(std::function<void(QDialog*)> act, int button)
    {
        QTimer::singleShot(0, [act, button] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            act(d);
            qobject_cast<QAbstractButton*>(dlg_item(d, button))->click();
        });
    }
    QDialog* dialog_ = nullptr;
    OptionsEdit edit_;
};

}  // namespace

TEST_F(SpeechPage, PageAndSubDialogsWriteOnOkOnly)
{
    ini_write("agent", "speech", "300,60,100", main_ini_path);
    ini_write("agent", "options", "1,1,1,250,0", main_ini_path);
    agent_load_settings();
    page()->fill(edit_);
    EXPECT_EQ(dlg_checked(dialog_, 623), 0);
    EXPECT_EQ(dlg_combo_index(dialog_, 627), 9);  // a size outside 10..100 shows 100%

    // The speech dialog: 300 is not in the speed list, the sixteenth entry shows.
    int shown_speed = -1;
    on_modal([&](QDialog* d) {
        shown_speed = dlg_combo_index(d, 101);
        qobject_cast<QComboBox*>(dlg_item(d, 101))->setCurrentIndex(3);  // 80
        dlg_set_text(d, 110, "999");                                      // most lines clamps to 250
        dlg_set_checked(d, 111, 1);
    }, 1);
    EXPECT_EQ(page()->command(edit_, 635), 1);
    EXPECT_EQ(shown_speed, 15);
    // The events dialog cancelled: nothing of it stays.
    on_modal([](QDialog* d) { dlg_set_checked(d, 110, 0); }, 2);
    page()->command(edit_, 633);
    // ... and with OK: the kick switch and away go off.
    on_modal([](QDialog* d) {
        dlg_set_checked(d, 114, 0);
        dlg_set_checked(d, 129, 0);
    }, 1);
    page()->command(edit_, 633);
    // Nothing is live before the page is applied.
    EXPECT_EQ(agent_settings.speech[kSpeechSpeed], 300);
    EXPECT_EQ(agent_settings.channel[4], 1);

    dlg_set_checked(dialog_, 623, 1);
    page()->apply(edit_);
    EXPECT_EQ(agent_settings.enable, 1);
    EXPECT_EQ(agent_settings.speech[kSpeechSpeed], 80);
    EXPECT_EQ(agent_settings.speech[kSpeechMostLines], 250);
    EXPECT_EQ(agent_settings.speech[kSpeechDropSymbols], 1);
    EXPECT_EQ(agent_settings.channel[0], 1);  // the cancelled change
    EXPECT_EQ(agent_settings.channel[4], 0);
    EXPECT_EQ(agent_settings.other[6], 0);
    EXPECT_EQ(agent_settings.options[3], 100);
    EXPECT_EQ(ini_value("agent", "enable"), "1");
    EXPECT_EQ(ini_value("agent", "channel"), "1,1,1,1,0,1,1,1,1");
    EXPECT_EQ(ini_value("agent", "other"), "1,1,1,1,1,1,0,0");
}

TEST_F(SpeechPage, LexiconDialogAddsReplacesAndDeletes)
{
    agent_settings.lexicon = {{"lol", "laughing"}};
    page()->fill(edit_);
    std::vector<std::string> rows;
    on_modal([&](QDialog* d) {
        auto add = [d](const char* word, const char* said) {
            dlg_set_text(d, 110, word);
            dlg_set_text(d, 111, said);
            qobject_cast<QAbstractButton*>(dlg_item(d, 112))->click();
        };
        add("brb, extra", "be right back");  // a comma ends the word there
        add("lol", "laugh out loud");         // the same word is replaced
        add("", "nothing");                   // no word: nothing added
        add("k", "okay");                     // a one-character word
        auto* box = qobject_cast<QListWidget*>(dlg_item(d, 113));
        ASSERT_TRUE(box);
        box->setCurrentRow(2);
        qobject_cast<QAbstractButton*>(dlg_item(d, 114))->click();
        for (int i = 0; i < box->count(); ++i)
            rows.push_back(box->item(i)->text().toStdString());
        dlg_set_checked(d, 117, 1);
    }, 1);
    EXPECT_EQ(page()->command(edit_, 634), 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"lol\tlaugh out loud", "brb\tbe right back"}));
    EXPECT_EQ(agent_settings.lexicon.size(), 1u);  // not live before the page applies
    page()->apply(edit_);
    EXPECT_EQ(agent_settings.lexicon,
              (Lexicon{{"lol", "laugh out loud"}, {"brb", "be right back"}}));
    EXPECT_EQ(agent_settings.other[7], 1);
    EXPECT_EQ(ini_value("lexicon", "n1"), "brb,be right back");
    EXPECT_EQ(ini_value("agent", "other"), "1,1,1,1,1,1,1,1");
}

// With speech there, the options dialog lists the speech page under Sounds.
TEST_F(EventSpeech, OptionsDialogListsTheSpeechPage)
{
    int row = -1;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* d = options_dialog_window();
        if (!d)
            return;
        seen = true;
        // Sounds opens with a double-click on its row.
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
        if (list && options_category_row_of(623) < 0 && options_category_row_of(280) >= 0) {
            const QRect sounds = list->visualItemRect(list->item(options_category_row_of(280)));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, sounds.center());
        }
        row = options_category_row_of(623);
        if (auto* cancel = qobject_cast<QAbstractButton*>(dlg_item(d, 2)))
            cancel->click();
    });
    options_dialog_open(0);
    test_drain_events();
    ASSERT_TRUE(seen) << "the dialog did not open";
    EXPECT_GE(row, 0);
}

TEST_F(EventSpeech, DccEventsAreSpokenByTheirOwnSwitches)
{
    struct Case {
        int kind;
        const char* what;
        std::string said;
    };
    const Case cases[] = {
        {23, "", text_fill_id(346, {"bob"})},
        {24, "", text_fill_id(347, {"bob"})},
        {25, "", text_fill_id(348, {"bob"})},
        {26, "", text_fill_id(349, {"bob"})},
        {37, "Hi There", text_fill_id(363, {"bob"}) + "hi there"},
        {38, "waves", text_fill_id(364, {"bob"}) + "waves"},
        {27, "a.txt", text_fill_id(350, {"bob", "a.txt"})},
        {28, "a.txt", text_fill_id(351, {"bob", "a.txt"})},
        {29, "a.txt", text_fill_id(352, {"bob", "a.txt"})},
        {30, "a.txt", text_fill_id(353, {"bob", "a.txt"})},
        {31, "b", text_fill_id(354, {"bob", "b"})},  // a one-character name
        {32, "b", text_fill_id(355, {"bob", "b"})},
        {33, "b", text_fill_id(356, {"bob", "b"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        speech_stop();
        dcc_announce(c.kind, "Bob", c.what, conn_, nullptr);
        EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(c.said, false, true)});
    }
    // Each text is its own: no two kinds say the same.
    for (int id = 346; id <= 356; ++id)
        EXPECT_NE(text_load_string(id), text_load_string(id + 1)) << id;

    // Transfers off: transfers are silent, chats still speak; then the other way.
    speech_stop();
    agent_settings.other[3] = 0;
    dcc_announce(30, "bob", "a.txt", conn_, nullptr);
    dcc_announce(31, "bob", "a.txt", conn_, nullptr);
    dcc_announce(24, "bob", std::string(), conn_, nullptr);
    EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(text_fill_id(347, {"bob"}), false, true)});
    speech_stop();
    agent_settings.other[3] = 1;
    agent_settings.other[4] = 0;
    dcc_announce(24, "bob", std::string(), conn_, nullptr);
    dcc_announce(37, "bob", "hello", conn_, nullptr);
    dcc_announce(33, "bob", "a.txt", conn_, nullptr);
    EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(text_fill_id(356, {"bob", "a.txt"}), false, true)});
    // A connection that is gone hears nothing.
    speech_stop();
    agent_settings.other[4] = 1;
    dcc_announce(24, "bob", std::string(), nullptr, nullptr);
    EXPECT_TRUE(speech_waiting().empty());
}

TEST_F(EventSpeech, ModeChangesNameEachChangeByItsWord)
{
    irc_dispatch_line(":srv.x 005 me PREFIX=(qohv)~@%+ CHANMODES=beI,k,l,imnpst :are supported", conn_);
    irc_dispatch_line(":me!u@h JOIN #Kest", conn_);
    speech_stop();
    const std::string head = text_fill_id(360, {"bob", "kest"});
    struct Case {
        const char* modes;
        std::string said;
    };
    const Case cases[] = {
        {"+o Carl", head + text_fill_id(359, {"ops", "carl"})},
        {"+oo-v carl Dave eve", head + text_fill_id(359, {"ops", "carl, dave"}) + ", " + text_fill_id(359, {"de-voices", "eve"})},
        {"+q-h ann ben", head + text_fill_id(359, {"owners", "ann"}) + ", " + text_fill_id(359, {"de-helps", "ben"})},
        {"+b *!*@x.y", head + text_fill_id(362, {"bans"})},
        {"+bb-b a!*@* b!*@* c!*@*", head + text_fill_id(361, {"bans", "2"}) + ", " + text_fill_id(362, {"un-bans"})},
        // A key before a nick: the key is taken as its parameter, not said.
        {"+ko sesame carl", head + text_fill_id(359, {"ops", "carl"}) + ", +k"},
        // Nothing that names a user or an address: the modes as they are.
        {"+nt", text_fill_id(357, {"bob", "kest", "+nt"})},
        {"-l+k sesame", text_fill_id(357, {"bob", "kest", "-l+k sesame"})},
        {"+o", text_fill_id(357, {"bob", "kest", "+o"})},  // a rank without its nick
        {"+e *!*@ok", text_fill_id(357, {"bob", "kest", "+e *!*@ok"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        speech_stop();
        irc_dispatch_line(std::string(":Bob!u@h MODE #Kest ") + c.modes, conn_);
        // As the synthesizer gets it: prepared and cleaned.
        EXPECT_EQ(spoken(), std::vector<std::string>{agent_clean_text(agent_prepare_text(c.said, false, true))});
    }
    // The same change twice is said twice; the modes switch silences it.
    speech_stop();
    irc_dispatch_line(":Bob!u@h MODE #Kest +v carl", conn_);
    irc_dispatch_line(":Bob!u@h MODE #Kest +v carl", conn_);
    EXPECT_EQ(spoken().size(), 2u);
    speech_stop();
    agent_settings.channel[5] = 0;
    irc_dispatch_line(":Bob!u@h MODE #Kest +v carl", conn_);
    EXPECT_TRUE(speech_waiting().empty());
    // The own user modes keep their text.
    agent_settings.channel[5] = 1;
    irc_dispatch_line(":me MODE me :+i", conn_);
    EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(text_fill_id(358, {"+i"}), false, true)});
}

TEST_F(EventSpeech, CtcpRequestsAndAwayAreSpokenByTheirSwitches)
{
    irc_dispatch_line(":me!u@h JOIN #Kest", conn_);
    speech_stop();
    irc_dispatch_line(":Bob!u@h PRIVMSG me :\x01" "CLIENTINFO\x01", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :\x01" "USERINFO please\x01", conn_);
    // An action is a message, not a request.
    irc_dispatch_line(":Bob!u@h PRIVMSG me :\x01" "ACTION waves\x01", conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{agent_prepare_text(text_fill_id(329, {"bob"}) + "clientinfo", false, true),
                                                  agent_prepare_text(text_fill_id(328, {"bob", "kest"}) + "userinfo", false, true),
                                                  agent_prepare_text(text_fill_id(324, {"bob"}) + "waves", false, true)}));
    // The private switch leaves the channel's requests alone, and back.
    speech_stop();
    agent_settings.priv[2] = 0;
    irc_dispatch_line(":Bob!u@h PRIVMSG me :\x01" "SOURCE\x01", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :\x01" "SOURCE\x01", conn_);
    EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(text_fill_id(328, {"bob", "kest"}) + "source", false, true)});
    speech_stop();
    agent_settings.priv[2] = 1;
    agent_settings.channel[2] = 0;
    irc_dispatch_line(":Bob!u@h PRIVMSG me :\x01" "SOURCE\x01", conn_);
    irc_dispatch_line(":Bob!u@h PRIVMSG #Kest :\x01" "SOURCE\x01", conn_);
    EXPECT_EQ(spoken(), std::vector<std::string>{agent_prepare_text(text_fill_id(329, {"bob"}) + "source", false, true)});

    // Away and back, with the away text; then the away switch off.
    speech_stop();
    conn_->away_text = "Lunch";
    irc_dispatch_line(":srv.x 306 me :You have been marked as being away", conn_);
    irc_dispatch_line(":srv.x 305 me :You are no longer marked as being away", conn_);
    EXPECT_EQ(spoken(), (std::vector<std::string>{agent_prepare_text(text_fill_id(369, {"Lunch"}), false, true),
                                                  agent_prepare_text(text_fill_id(370, {}), false, true)}));
    speech_stop();
    agent_settings.other[6] = 0;
    irc_dispatch_line(":srv.x 306 me :You have been marked as being away", conn_);
    EXPECT_TRUE(speech_waiting().empty());
}

TEST_F(EventSpeech, SpeakSaysItsTextWithTheSpeechSettings)
{
    auto speak = [&](const std::string& line) {
        return script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn_);
    };
    // An explicit request: spoken whether or not events are.
    agent_settings.enable = 0;
    agent_settings.lexicon = {{"brb", "be right back"}};
    EXPECT_EQ(speak("speak BRB, Dinner \\spd=400\\time"), kScriptDone);
    EXPECT_EQ(spoken(), std::vector<std::string>{"be right back, dinner time"});
    ASSERT_EQ(speech_waiting().size(), 1u);
    EXPECT_EQ(speech_waiting().front().rfind("\\spd=150\\", 0), 0u);
    // One character, and the same text twice: each is said.
    speech_stop();
    EXPECT_EQ(speak("speak x"), kScriptDone);
    EXPECT_EQ(speak("speak x"), kScriptDone);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"x", "x"}));
    // No text: the error of missing parameters, nothing said.
    speech_stop();
    script_error_clear();
    EXPECT_NE(speak("speak"), kScriptDone);
    EXPECT_TRUE(speech_waiting().empty());
    script_error_clear();
    // Without a synthesizer the command ends quietly.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    TempSettingsDir empty{"kest_nospeech_"};
    ::setenv("PATH", empty.path().c_str(), 1);
    EXPECT_EQ(speak("speak nobody hears this"), kScriptDone);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(script_error_pending());
    EXPECT_TRUE(speech_waiting().empty());
}

// On a machine without sound the synthesizer still runs, and tells of each
// failed audio open on its error output: a text spoken per message would
// fill the program's own error output (the session's log) line by line.
// What it says there is dropped; the queue goes on as it ends.
TEST_F(EventSpeech, TheSynthesizersComplaintsDoNotReachTheProgramsErrorOutput)
{
    TempSettingsDir bin{"kest_fakespeech_"};
    const std::string ran = bin.path() + "/ran.txt";
    const std::string fake = bin.path() + "/espeak-ng";
    {
        std::FILE* f = std::fopen(fake.c_str(), "w");
        ASSERT_TRUE(f);
        std::fprintf(f, "#!/bin/sh\necho said >> '%s'\necho 'ALSA lib pcm.c: Unknown PCM default' >&2\nexit 0\n",
                     ran.c_str());
        std::fclose(f);
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    }
    const std::string caught = bin.path() + "/stderr.txt";
    std::fflush(stderr);
    const int saved_err = ::dup(2);
    const int to_file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(to_file, 0);
    ::dup2(to_file, 2);
    ::close(to_file);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.path().c_str(), 1);
    for (const char* line : {"speak one", "speak two", "speak three"})
        script_exec_line(nullptr, line, nullptr, 1, nullptr, nullptr, conn_);
    QElapsedTimer waited;
    waited.start();
    while (!speech_waiting().empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ::setenv("PATH", path.c_str(), 1);
    std::fflush(stderr);
    ::dup2(saved_err, 2);
    ::close(saved_err);
    EXPECT_TRUE(speech_waiting().empty()) << "each text is said in turn";
    std::ifstream said(ran);
    int runs = 0;
    for (std::string l; std::getline(said, l);)
        runs += l == "said";
    EXPECT_EQ(runs, 3);
    std::ifstream err(caught);
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ALSA"), std::string::npos) << text;
}

TEST_F(EventSpeech, SpeakKeepsToTheMostLinesAndTheVolumeToItsRange)
{
    auto speak = [&](const std::string& line) {
        return script_exec_line(nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, conn_);
    };
    // A script saying text after text: the queue stops at the most lines, the
    // order kept, and the command still ends without an error.
    agent_settings.speech[kSpeechMostLines] = 5;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(speak("speak line " + std::to_string(i)), kScriptDone);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4"}));
    // A stop empties it; then it takes texts again, one at a time.
    speech_stop();
    EXPECT_EQ(speak("speak again"), kScriptDone);
    EXPECT_EQ(spoken(), std::vector<std::string>{"again"});
    speech_stop();
    agent_settings.speech[kSpeechMostLines] = 1;
    EXPECT_EQ(speak("speak one"), kScriptDone);
    EXPECT_EQ(speak("speak two"), kScriptDone);
    EXPECT_EQ(spoken(), std::vector<std::string>{"one"});
    // The volume percent of a hand-edited file: cut to 0..100 before it is
    // scaled, for the prefix and for the synthesizer's amplitude.
    agent_settings.speech[kSpeechMostLines] = 50;
    const struct {
        int percent;
        const char* tag;
        const char* amplitude;
    } volumes[] = {
        {100, "\\vol=65535\\", "100"}, {10, "\\vol=6553\\", "9"},   {0, "\\vol=0\\", "0"},
        {-5, "\\vol=0\\", "0"},        {101, "\\vol=65535\\", "100"}, {2147483647, "\\vol=65535\\", "100"},
    };
    for (const auto& v : volumes) {
        speech_stop();
        agent_settings.speech[kSpeechVolume] = v.percent;
        EXPECT_EQ(speak("speak loud"), kScriptDone);
        ASSERT_EQ(speech_waiting().size(), 1u) << v.percent;
        EXPECT_NE(speech_waiting().front().find(v.tag), std::string::npos) << v.percent << " " << speech_waiting().front();
        const std::vector<std::string> args = speech_arguments(speech_waiting().front(), std::string());
        ASSERT_EQ(args.size(), 10u);
        EXPECT_EQ(args[7], v.amplitude) << v.percent;
    }
    // An amplitude beyond its range in a prefix is cut as well.
    EXPECT_EQ(speech_arguments("\\spd=150\\\\pit=60\\\\vol=999999\\x", std::string())[7], "100");
    EXPECT_EQ(speech_arguments("\\spd=150\\\\pit=60\\\\vol=-7\\x", std::string())[7], "0");
}
