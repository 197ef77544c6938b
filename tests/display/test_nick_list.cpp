// The nick list: order by rank and nick with the connection's prefixes,
// joins, parts, nick and mode changes, the cost of a change on a large
// channel, the printed form of a nick, the [nicklist] settings, the width and
// the auto-hide.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QListWidget>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "app/window_open.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/options.h"
#include "display/colour_widgets.h"
#include "display/fonts.h"
#include "display/list_box.h"
#include "display/nick_list.h"
#include "display/window_splitters.h"
#include "display/window_queries.h"
#include "core/text_buffer.h"
#include "model/nick_holders.h"
#include "support/hook_guard.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/display_probes.h"
#include "support/input_fixture.h"

namespace {

// Nicks fold A to Z only, whatever the locale the tests run under (under the
// Turkish one the C library's toupper turns "i" into a dotted capital).
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

class NickListTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        input_test_reset();
        conn = input_test_conn();
        ASSERT_TRUE(conn);
        channel = input_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
        ASSERT_TRUE(channel->listbox.get());
    }
    void TearDown() override { input_test_reset(); }

    // The list box's texts, checked against the nick list itself.
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        ListBox* list = channel->listbox.get();
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->rowTextBytes(i));
        std::vector<std::string> nodes;
        for (StringNode* n = channel->nick_list; n; n = n->next) {
            char p = nicklist_top_prefix(conn, n->number);
            nodes.push_back((p ? std::string(1, p) : std::string()) + n->text);
        }
        EXPECT_EQ(out, nodes) << "the list box and the nick list agree";
        return out;
    }

    int bit(char c) { return nicklist_prefix_bit(conn, c); }

    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
};

TEST_F(NickListTest, OrderByRankThenNickWithPrefixTables)
{
    struct Member {
        const char* nick;
        const char* prefixes;
    };
    struct Case {
        const char* what;
        const char* prefix_chars;
        std::vector<Member> members;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"PREFIX (qaohv)~&@%+",
         "~&@%+",
         {{"zed", ""}, {"Owner", "~"}, {"amy", "+"}, {"op2", "@"}, {"adm", "&"}, {"half", "%"},
          {"Bob", ""}, {"op1", "@+"}, {"alf", ""}},
         {"~Owner", "&adm", "@op1", "@op2", "%half", "+amy", "alf", "Bob", "zed"}},
        {"default prefixes",
         "",
         {{"c", "+"}, {"b", "@"}, {"a", ""}, {"D", "@"}, {"e", "%+"}},
         {"@b", "@D", "%e", "+c", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_test_reset();
        conn = input_test_conn();
        conn->nick_prefixes = c.prefix_chars;
        channel = input_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
        for (const Member& m : c.members) {
            int bits = 1;
            for (const char* p = m.prefixes; *p; ++p)
                bits |= bit(*p);
            EXPECT_EQ(nicklist_update(m.nick, channel, kNickAddOrChange, bits), bits);
        }
        EXPECT_EQ(shown(), c.expect);
    }
}

TEST_F(NickListTest, PrefixBitsFollowTheRankOrder)
{
    conn->nick_prefixes = "~&@%+";
    const char chars[] = {'~', '&', '@', '%', '+'};
    const int bits[] = {32, 16, 8, 4, 2};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(chars[i]);
        EXPECT_EQ(nicklist_prefix_bit(conn, chars[i]), bits[i]);
        EXPECT_EQ(nicklist_top_prefix(conn, bits[i] | 1), chars[i]);
    }
    EXPECT_EQ(nicklist_prefix_bit(conn, '#'), 0);
    EXPECT_EQ(nicklist_top_prefix(conn, 1), 0);
    EXPECT_EQ(nicklist_top_prefix(conn, 8 | 2 | 1), '@');
    conn->nick_prefixes.clear();
    EXPECT_EQ(nicklist_prefix_bit(conn, '@'), 8);
    EXPECT_EQ(nicklist_prefix_bit(conn, '+'), 2);
}

TEST_F(NickListTest, JoinPartModeAndNickChangesKeepTheOrder)
{
    for (const char* n : {"dave", "carol", "bob", "alice"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    struct Step {
        const char* what;
        const char* nick;
        int op;
        int value;        // for a mode change: the prefix char's bit, signed
        int result;
        std::vector<std::string> expect;
    };
    const int op = 8, voice = 2;
    const Step steps[] = {
        {"op carol", "carol", kNickAddOrChange, op, 9, {"@carol", "alice", "bob", "dave"}},
        {"voice bob", "bob", kNickAddOrChange, voice, 3, {"@carol", "+bob", "alice", "dave"}},
        {"voice bob again changes nothing", "bob", kNickAddOrChange, voice, 3,
         {"@carol", "+bob", "alice", "dave"}},
        {"voice carol: still an op", "carol", kNickAddOrChange, voice, 11,
         {"@carol", "+bob", "alice", "dave"}},
        {"deop carol: voiced, before bob", "carol", kNickAddOrChange, -op, 3,
         {"+bob", "+carol", "alice", "dave"}},
        {"join Ben among the plain", "Ben", kNickAddOrChange, 1, 1,
         {"+bob", "+carol", "alice", "Ben", "dave"}},
        {"part alice", "alice", kNickRemove, 0, 1, {"+bob", "+carol", "Ben", "dave"}},
        {"part someone absent", "nobody", kNickRemove, 0, 0, {"+bob", "+carol", "Ben", "dave"}},
        {"test bits", "carol", kNickTest, 0, 3, {"+bob", "+carol", "Ben", "dave"}},
        {"test for op", "carol", kNickTest, op, 0, {"+bob", "+carol", "Ben", "dave"}},
        {"test for voice", "CAROL", kNickTest, voice, voice, {"+bob", "+carol", "Ben", "dave"}},
        {"devoice an absent nick", "nobody", kNickAddOrChange, -voice, 0,
         {"+bob", "+carol", "Ben", "dave"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(nicklist_update(s.nick, channel, s.op, s.value), s.result);
        EXPECT_EQ(shown(), s.expect);
    }

    // A nick change keeps the bits, the colour and the selection.
    ListBox* list = channel->listbox.get();
    NickEntry* dave = nicklist_find(channel, "dave");
    ASSERT_TRUE(dave);
    dave->extra[kNickColour] = 4;
    list->setRowData(nicklist_row_of(channel, dave), 4);
    list->setRowSelected(nicklist_row_of(channel, dave), true);
    EXPECT_EQ(nicklist_rename(channel, "dave", "aaron"), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"+bob", "+carol", "aaron", "Ben"}));
    NickEntry* aaron = nicklist_find(channel, "aaron");
    ASSERT_TRUE(aaron);
    EXPECT_EQ(aaron->extra[kNickColour], 4);
    const int aaron_row = nicklist_row_of(channel, aaron);
    EXPECT_EQ(list->rowData(aaron_row), 4u);
    EXPECT_TRUE(list->isRowSelected(aaron_row));
    EXPECT_EQ(nicklist_find(channel, "dave"), nullptr);
    EXPECT_EQ(nicklist_change_carry, 0);
}

// Nicks with Turkish letters (a network that allows them) stand in their
// places in the alphabet, case ignored, as sorted windows order them: ç, ğ,
// ı, ö, ş and ü right after the letter they are written on, İ among the i's;
// not all after z, nor one letter's two cases apart. Joins in any order,
// a rename in its row and one that moves keep that order.
TEST_F(NickListTest, TurkishLettersStandInTheirPlacesCaseIgnored)
{
    const int op = 8;
    const std::vector<std::pair<const char*, int>> joins = {
        {"zeynep", 1}, {"Şule", 1},  {"ümit", 1},  {"şeyma", 1}, {"ılgaz", 1}, {"Çağrı", 1},
        {"hakan", 1},  {"İsmail", 1}, {"Özge", 1 | op}, {"ozan", 1}, {"ismet", 1}, {"cem", 1},
        {"öykü", 1},   {"oya", 1 | op}, {"sevgi", 1}, {"umut", 1},  {"tarık", 1}, {"Ğ_", 1},
        {"gül", 1},    {"vedat", 1},
    };
    for (const auto& [nick, bits] : joins)
        ASSERT_EQ(nicklist_update(nick, channel, kNickAddOrChange, bits), bits) << nick;
    std::vector<std::string> expect = {"@oya",   "@Özge", "cem",   "Çağrı", "gül",   "Ğ_",   "hakan",
                                       "ılgaz",  "İsmail", "ismet", "ozan",  "öykü",  "sevgi", "şeyma",
                                       "Şule",   "tarık", "umut",  "ümit",  "vedat", "zeynep"};
    EXPECT_EQ(shown(), expect);

    struct Rename {
        const char* from;
        const char* to;
        std::vector<std::string> expect;
    };
    const Rename renames[] = {
        // Stays between its neighbours: renamed in its own row.
        {"sevgi", "Sevgi", {"@oya", "@Özge", "cem", "Çağrı", "gül", "Ğ_", "hakan", "ılgaz", "İsmail",
                            "ismet", "ozan", "öykü", "Sevgi", "şeyma", "Şule", "tarık", "umut", "ümit",
                            "vedat", "zeynep"}},
        // Moves from the end to the ç's, after Çağrı (a before ı).
        {"zeynep", "çınar", {"@oya", "@Özge", "cem", "Çağrı", "çınar", "gül", "Ğ_", "hakan", "ılgaz",
                             "İsmail", "ismet", "ozan", "öykü", "Sevgi", "şeyma", "Şule", "tarık",
                             "umut", "ümit", "vedat"}},
    };
    for (const Rename& r : renames) {
        SCOPED_TRACE(r.to);
        EXPECT_EQ(nicklist_rename(channel, r.from, r.to), 1);
        EXPECT_EQ(shown(), r.expect);
    }

    // A member leaving and coming back takes the same place.
    nicklist_update("ılgaz", channel, kNickRemove, 0);
    nicklist_update("ılgaz", channel, kNickAddOrChange, 1);
    EXPECT_EQ(shown(), renames[1].expect);
}

// A peer's nick in a legacy character set: its row shows the nick as the
// window's lines show it (Windows-1252 in the default character set, the
// Turkish page once the window's font asks for it), and gives back the
// nick's own bytes, which a double click, a key or a popup sends to the
// server. A UTF-8 nick and a plain one are shown and given back as they are.
TEST_F(NickListTest, LegacyNicksShowAsTheTextAndGiveBackTheirBytes)
{
    struct Case {
        const char* name;
        int charset;
        std::string nick;
        QString row;
    };
    const Case cases[] = {
        {"Latin-5 in the default set", 1, "\xDEule", QString::fromUtf8("\xC3\x9Eule")},
        {"Latin-5 in the Turkish set", 162, "\xDEule", QString::fromUtf8("\xC5\x9Eule")},
        {"UTF-8 in the Turkish set", 162, "\xC3\x87" "a\xC4\x9Fr\xC4\xB1",
         QString::fromUtf8("\xC3\x87" "a\xC4\x9Fr\xC4\xB1")},
        {"plain", 162, "ayse", QStringLiteral("ayse")},
    };
    ListBox* list = channel->listbox.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel->font_charset = c.charset;
        nicklist_update(c.nick.c_str(), channel, kNickAddOrChange, 1);
        const int row = nicklist_row_of(channel, nicklist_find(channel, c.nick.c_str()));
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->rowText(row), c.row);
        EXPECT_EQ(list->rowTextBytes(row), c.nick);
        // Opped, renamed, and the list filled again: the bytes stay right.
        nicklist_update(c.nick.c_str(), channel, kNickAddOrChange, bit('@'));
        EXPECT_EQ(list->rowTextBytes(nicklist_row_of(channel, nicklist_find(channel, c.nick.c_str()))),
                  "@" + c.nick);
        const std::string renamed = c.nick + "\xF0";
        EXPECT_NE(nicklist_rename(channel, c.nick.c_str(), renamed.c_str()), 0);
        nicklist_refill(channel);
        const int at = nicklist_row_of(channel, nicklist_find(channel, renamed.c_str()));
        EXPECT_EQ(list->rowTextBytes(at), "@" + renamed);
        nicklist_update(renamed.c_str(), channel, kNickRemove, 0);
        EXPECT_EQ(list->count(), 0);
    }
    // A legacy nick renamed to the UTF-8 form of what it showed keeps no
    // stale bytes.
    channel->font_charset = 1;
    nicklist_update("\xDEule", channel, kNickAddOrChange, 1);
    EXPECT_NE(nicklist_rename(channel, "\xDEule", "\xC3\x9Eule"), 0);
    EXPECT_EQ(list->rowTextBytes(0), "\xC3\x9Eule");
    nicklist_update("\xC3\x9Eule", channel, kNickRemove, 0);

    // The window's font set to Turkish: the rows read by the new set at
    // once, each where it stood and still selected.
    nicklist_update("\xDEule", channel, kNickAddOrChange, 1);
    nicklist_update("ayse", channel, kNickAddOrChange, 1);
    const int legacy = nicklist_row_of(channel, nicklist_find(channel, "\xDEule"));
    list->setRowSelected(legacy, true);
    ASSERT_EQ(list->rowText(legacy), QString::fromUtf8("\xC3\x9Eule"));
    ASSERT_EQ(font_apply(channel, channel->font_face, channel->font_size, channel->font_weight, 162, 0,
                         channel->name, channel->type, channel->subtype, 0, 0),
              1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->rowText(legacy), QString::fromUtf8("\xC5\x9Eule"));
    EXPECT_EQ(list->rowTextBytes(legacy), "\xDEule");
    EXPECT_TRUE(list->isRowSelected(legacy));
}

// Renames on the list, each checked against the list box and the lookups:
// one that keeps its row changes that row where it stands (the same item,
// still selected and current), one that moves takes its new place, a
// case-only change keeps its member, one onto a member already there joins
// the two, and one too wide for the list makes the list scroll sideways (and
// back once it is narrow again). Every renamed member ends as a re-added one
// would: its bits and colour kept, the words the colour rules keep cleared,
// found by the new nick and not the old.
TEST_F(NickListTest, RenamesKeepOrRemakeTheirRowAndLeaveTheMemberRight)
{
    const int op = bit('@');
    for (const char* n : {"alice", "bob", "carol", "dave"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    nicklist_update("carol", channel, kNickAddOrChange, op);
    ListBox* list = channel->listbox.get();
    const std::string wide(200, 'w');
    struct Step {
        const char* from;
        std::string to;
        bool same_item;  // the row itself is kept
        int bits;
        std::vector<std::string> expect;
        bool scrolls;    // the list scrolls sideways afterwards
    };
    const Step steps[] = {
        {"bob", "bobby", true, 1, {"@carol", "alice", "bobby", "dave"}, false},
        {"bobby", "zed", false, 1, {"@carol", "alice", "dave", "zed"}, false},
        {"carol", "Carol", true, op | 1, {"@Carol", "alice", "dave", "zed"}, false},
        {"CAROL", "ann", true, op | 1, {"@ann", "alice", "dave", "zed"}, false},
        {"zed", "alice", false, 1, {"@ann", "alice", "dave"}, false},
        {"dave", wide, true, 1, {"@ann", "alice", wide}, true},
        {wide.c_str(), "dave", true, 1, {"@ann", "alice", "dave"}, false},
    };
    const QString kept = QStringLiteral("kept");  // marks the row that stood there
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to.substr(0, 12));
        NickEntry* before = nicklist_find(channel, s.from);
        ASSERT_TRUE(before);
        const int row = nicklist_row_of(channel, before);
        before->extra[kNickColour] = 6;
        before->extra[kNickValue] = 77;
        before->extra[kNickSecond] = 5;
        list->setRowAside(row, kept);
        list->setCurrentRow(row);
        list->setRowSelected(row, true);
        const unsigned changes = nicklist_changes;

        EXPECT_EQ(nicklist_rename(channel, s.from, s.to), s.bits);
        EXPECT_EQ(shown(), s.expect);
        EXPECT_NE(nicklist_changes, changes);
        EXPECT_EQ(nicklist_change_carry, 0);
        NickEntry* after = nicklist_find(channel, s.to);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text, s.to);
        EXPECT_EQ(after->number & s.bits, s.bits);
        const int now = nicklist_row_of(channel, after);
        ASSERT_GE(now, 0);
        EXPECT_EQ(list->rowAside(now) == kept, s.same_item);
        EXPECT_EQ(list_box_bar(list, Qt::Horizontal) && list_box_bar(list, Qt::Horizontal)->isVisibleTo(list) &&
                      list_box_bar(list, Qt::Horizontal)->maximum() > 0,
                  s.scrolls);
        // Joined onto a member already there: that member stays as it was.
        const bool joined = std::string(s.to) == "alice";
        if (!joined) {
            EXPECT_TRUE(list->isRowSelected(now));
            EXPECT_EQ(list->rowData(now), 6u);
            EXPECT_EQ(after->extra[kNickValue], 0);
            EXPECT_EQ(after->extra[kNickSecond], 0);
            EXPECT_EQ(after->extra[kNickColour], 6);
        }
        if (s.same_item) {
            EXPECT_EQ(now, row);
            EXPECT_EQ(list->currentRow(), row);
            EXPECT_EQ(after, before);
        }
        const bool case_only = text_equal_nocase(s.from, s.to);
        if (!case_only) {
            EXPECT_EQ(nicklist_find(channel, s.from), nullptr);
            EXPECT_TRUE(nicklist_channels_with(s.from, conn).empty());
        }
        EXPECT_EQ(nicklist_channels_with(s.to, conn), std::vector<WindowRecord*>{channel});
        EXPECT_EQ(nicklist_count(channel), static_cast<int>(s.expect.size()));
        for (int i = 0; i < nicklist_count(channel); ++i)
            EXPECT_EQ(nicklist_row_of(channel, nicklist_entry_at(channel, i)), i);
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            list->setRowAside(i, QString());
    }
}

// The channels that hold a nick, as the nick index keeps them, against a
// fresh walk of every window after each step of a table of joins, parts,
// kicks, nick changes across every channel, quits and closed windows: a
// nick on more channels than the index keeps places for and back under,
// and the same nicks on the channels of a second connection, which must
// never be listed for the first.
TEST_F(NickListTest, ChannelsHoldingANickMatchAFreshWalk)
{
    Connection* other = conn_new(nullptr);
    ASSERT_TRUE(other);
    std::vector<WindowRecord*> mine = {channel}, theirs;
    for (int i = 1; i < 40; ++i)
        mine.push_back(input_test_open("#c" + std::to_string(i), kWinChannel, 0, conn));
    for (int i = 0; i < 12; ++i)
        theirs.push_back(input_test_open("#c" + std::to_string(i), kWinChannel, 0, other));
    for (WindowRecord* w : mine)
        ASSERT_TRUE(w);
    for (WindowRecord* w : theirs)
        ASSERT_TRUE(w);

    enum Kind { kJoin, kPart, kPartOdd, kNick, kQuit, kClose };
    struct Step {
        Kind kind;
        bool theirs;          // on the second connection's channels
        int from, to;         // the channels [from, to) of that connection
        const char* nick;
        const char* renamed;  // kNick: the new nick
    };
    const Step steps[] = {
        {kJoin, false, 0, 40, "walker", nullptr},
        {kJoin, true, 0, 12, "walker", nullptr},
        {kJoin, false, 5, 9, "Stay", nullptr},
        {kNick, false, 0, 40, "walker", "walker2"},
        {kNick, false, 0, 40, "WALKER2", "Walker2"},
        {kPart, false, 3, 30, "walker2", nullptr},    // kicked from most: under the kept places
        {kJoin, false, 10, 20, "walker2", nullptr},
        {kNick, false, 0, 40, "walker2", "stay"},     // onto a nick some channels hold
        {kJoin, false, 0, 40, "stay", nullptr},
        {kPart, false, 0, 40, "stay", nullptr},       // a quit as the channels see it
        {kJoin, false, 0, 40, "walker", nullptr},
        {kClose, false, 2, 7, nullptr, nullptr},
        {kNick, true, 0, 12, "walker", "walker3"},
        {kQuit, false, 0, 40, "walker", nullptr},
        {kJoin, false, 0, 40, "walker3", nullptr},
        {kJoin, false, 0, 40, "walker3", nullptr},    // the same joins seen twice
        {kPart, true, 0, 12, "walker3", nullptr},
        // Many channels leaving out of the order they came in: the kept
        // places are freed from the middle, then dropped below the bound.
        {kJoin, false, 0, 40, "Shift", nullptr},
        {kPartOdd, false, 0, 40, "shift", nullptr},
        {kNick, false, 0, 40, "shift", "SHIFT2"},
        {kJoin, false, 0, 40, "shift2", nullptr},
        {kPartOdd, false, 10, 30, "shift2", nullptr},
        {kNick, false, 0, 40, "Shift2", "shift"},
        {kPart, false, 20, 40, "shift", nullptr},
        {kPart, false, 5, 17, "shift", nullptr},
        {kNick, false, 0, 40, "shift", "shift"},      // the same nick again
        {kPart, false, 0, 5, "shift", nullptr},
    };
    const char* const nicks[] = {"walker", "walker2", "walker3", "stay", "shift", "shift2", "nobody"};
    int number = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(number++);
        std::vector<WindowRecord*>& windows = s.theirs ? theirs : mine;
        for (int i = s.from; i < s.to; ++i) {
            WindowRecord* w = windows[static_cast<std::size_t>(i)];
            if (!win_is_record(w))
                continue;
            switch (s.kind) {
            case kJoin: nicklist_update(s.nick, w, kNickAddOrChange, 1); break;
            case kPart:
            case kQuit: nicklist_update(s.nick, w, kNickRemove, 0); break;
            case kPartOdd:
                if (i % 2) nicklist_update(s.nick, w, kNickRemove, 0);
                break;
            case kNick: nicklist_rename(w, s.nick, s.renamed); break;
            case kClose:
                win_close(w->hwnd.get());
                input_test_pump();
                break;
            }
        }
        for (const char* nick : nicks) {
            for (Connection* c : {conn, other}) {
                SCOPED_TRACE(std::string(nick) + (c == conn ? " here" : " there"));
                std::vector<WindowRecord*> fresh;
                for (WindowRecord* w = win_list; w; w = w->next)
                    if (w->type == kWinChannel && w->conn == c && w->hwnd.get() && nicklist_find(w, nick))
                        fresh.push_back(w);
                std::vector<WindowRecord*> kept = nicklist_channels_with(nick, c);
                std::sort(fresh.begin(), fresh.end());
                std::sort(kept.begin(), kept.end());
                EXPECT_EQ(kept, fresh);
                EXPECT_EQ(nicklist_any_channel_with(nick, c, nullptr), !fresh.empty());
                if (!fresh.empty()) {
                    EXPECT_EQ(nicklist_any_channel_with(nick, c, fresh[0]), fresh.size() > 1);
                }
            }
            std::size_t members = 0;
            for (WindowRecord* w = win_list; w; w = w->next)
                members += w->type == kWinChannel && nicklist_find(w, nick) ? 1 : 0;
            EXPECT_EQ(nicklist_members_named(nick).size(), members);
        }
    }
}

// A row takes its member's colour as it is put in the list, from the palette
// as it is then; a member without a colour leaves the row's text colour to
// the list.
TEST_F(NickListTest, RowsTakeThePaletteColourOfTheirMember)
{
    const Palette saved = color_palette_current;
    struct RestorePalette {
        Palette p;
        ~RestorePalette() { color_palette_current = p; }
    } restore{saved};
    for (const char* n : {"ann", "bea", "cid"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    ListBox* list = channel->listbox.get();
    auto row_of = [&](const char* nick) {
        NickEntry* e = nicklist_find(channel, nick);
        return e ? nicklist_row_of(channel, e) : -1;
    };
    struct Case {
        const char* nick;
        const char* renamed;
        int colour;
    };
    const Case cases[] = {{"ann", "ann2", 4}, {"bea", "bea2", 4}, {"cid", "cid2", 99}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1)
            color_palette_current.rgb[4] = 0x00123456;  // a new red, as 0x00BBGGRR
        const QColor expected = QColor::fromRgba(colour_palette_rgb(4));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.nick);
            const char* from = round == 0 ? c.nick : c.renamed;
            const char* to = round == 0 ? c.renamed : c.nick;
            NickEntry* e = nicklist_find(channel, from);
            ASSERT_TRUE(e);
            e->extra[kNickColour] = c.colour;
            // The row is made again for the new nick, with the colour.
            ASSERT_EQ(nicklist_rename(channel, from, to), 1);
            const int row = row_of(to);
            ASSERT_GE(row, 0);
            EXPECT_EQ(list->rowData(row), static_cast<std::uint32_t>(c.colour));
            if (c.colour <= 15)
                EXPECT_EQ(list->rowColour(row), expected);
            else
                EXPECT_FALSE(list->rowColour(row).isValid());
        }
    }
    EXPECT_NE(QColor::fromRgba(colour_palette_rgb(4)), QColor::fromRgba(color_rgb_to_argb(saved.rgb[4])));
}

// Rows already in the list follow a change of the palette (a scheme chosen,
// /color, the colours dialog): a member coloured 4 is drawn in the new
// entry 4 at once, one without a colour stays in the list's own colour, and
// a second change is followed as well.
TEST_F(NickListTest, RowsFollowAPaletteChange)
{
    const Palette saved = color_palette_current;
    struct RestorePalette {
        Palette p;
        ~RestorePalette()
        {
            color_palette_current = p;
            color_apply_all();
        }
    } restore{saved};
    colour_widgets_install();
    for (const char* n : {"ann", "bea"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    NickEntry* ann = nicklist_find(channel, "ann");
    ASSERT_TRUE(ann);
    ann->extra[kNickColour] = 4;
    ASSERT_EQ(nicklist_rename(channel, "ann", "ann2"), 1);  // the row takes the colour
    ListBox* list = channel->listbox.get();
    ann = nicklist_find(channel, "ann2");
    NickEntry* bea = nicklist_find(channel, "bea");
    ASSERT_TRUE(ann && bea);
    const int ann_row = nicklist_row_of(channel, ann);
    const int bea_row = nicklist_row_of(channel, bea);
    ASSERT_GE(ann_row, 0);
    ASSERT_GE(bea_row, 0);
    ASSERT_EQ(list->rowColour(ann_row), QColor::fromRgba(colour_palette_rgb(4)));
    for (const ColorRgb red : {ColorRgb{0x00123456}, ColorRgb{0x0000FF00}}) {
        SCOPED_TRACE(red);
        color_palette_current.rgb[4] = red;
        color_apply_all();
        EXPECT_EQ(list->rowColour(ann_row), QColor::fromRgba(color_rgb_to_argb(red)));
        EXPECT_FALSE(list->rowColour(bea_row).isValid());
        EXPECT_EQ(list->rowData(ann_row), 4u);
    }
}

// The members keep their order without a list pane to follow them; a pane
// that comes back catches up at the next change.
TEST_F(NickListTest, MembersKeepTheirOrderWithoutThePane)
{
    nicklist_uninstall();
    for (const char* n : {"dave", "carol", "bob"})
        nicklist_update(n, channel, kNickAddOrChange, 1);
    nicklist_update("carol", channel, kNickAddOrChange, bit('@'));
    nicklist_update("bob", channel, kNickRemove, 0);
    std::vector<std::string> order;
    for (StringNode* n = channel->nick_list; n; n = n->next)
        order.push_back(n->text);
    EXPECT_EQ(order, (std::vector<std::string>{"carol", "dave"}));
    EXPECT_EQ(nicklist_count(channel), 2);
    EXPECT_EQ(nicklist_row_of(channel, nicklist_find(channel, "dave")), 1);
    EXPECT_EQ(channel->listbox->count(), 0) << "no pane listens: the list box stays as it was";

    nicklist_install();
    nicklist_update("alice", channel, kNickAddOrChange, 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"@carol", "alice", "dave"}));
    nicklist_update("dave", channel, kNickRemove, 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"@carol", "alice"}));
}

TEST_F(NickListTest, OnlyChannelsWithLiveConnectionsAndSaneNicks)
{
    WindowRecord* query = input_test_open("bob", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    EXPECT_EQ(nicklist_update("x", query, kNickAddOrChange, 1), 0);
    EXPECT_EQ(nicklist_update("", channel, kNickAddOrChange, 1), 0);
    EXPECT_EQ(nicklist_update(std::string(257, 'n'), channel, kNickAddOrChange, 1), 0);
    EXPECT_EQ(nicklist_update(std::string(256, 'n'), channel, kNickAddOrChange, 1), 1);
    EXPECT_EQ(nicklist_update("x", nullptr, kNickAddOrChange, 1), 0);
    EXPECT_EQ(nicklist_count(channel), 1);
}

TEST_F(NickListTest, TopIndexAndCaretStayOnTheirItems)
{
    ListBox* list = channel->listbox.get();
    list->resize(120, 100);
    for (int i = 0; i < 60; ++i) {
        char nick[8];
        std::snprintf(nick, sizeof nick, "n%02d", i);
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    }
    input_test_pump();
    list->setTopRow(20);
    list->setCurrentRow(30);
    ASSERT_TRUE(list_box_bar(list, Qt::Vertical));
    QString top_text = list->rowText(list->topRow());
    QString caret_text = list->rowText(list->currentRow());
    nicklist_update("a_first", channel, kNickAddOrChange, 1);  // above both
    EXPECT_EQ(list->rowText(list->topRow()), top_text);
    EXPECT_EQ(list_box_bar(list, Qt::Vertical)->value(), list->topRow());
    EXPECT_EQ(list->rowText(list->currentRow()), caret_text);
    nicklist_update("n05", channel, kNickRemove, 0);  // above both
    EXPECT_EQ(list->rowText(list->topRow()), top_text);
    EXPECT_EQ(list->rowText(list->currentRow()), caret_text);
    nicklist_update("n50", channel, kNickRemove, 0);  // below both
    EXPECT_EQ(list->rowText(list->currentRow()), caret_text);
}

// A member who comes, goes or changes rank while the user drags the button
// down the list ends the drag there: the members chosen so far stay
// selected, and the pointer moving on with the button still down chooses
// no more. A member who comes while no drag is under way leaves the next
// drag alone.
TEST_F(NickListTest, AChangeDuringADragEndsTheDrag)
{
    ListBox* list = channel->listbox.get();
    list->resize(120, 200);
    for (int i = 0; i < 30; ++i) {
        char nick[8];
        std::snprintf(nick, sizeof nick, "n%02d", i);
        nicklist_update(nick, channel, kNickAddOrChange, 1);
    }
    input_test_pump();
    ASSERT_GE(list->visibleRows(), 7);
    auto centre = [list](int row) { return list->rowRect(row).center(); };
    auto selected = [list] {
        std::vector<std::string> out;
        for (int row : list->selectedRows()) out.push_back(list->rowTextBytes(row));
        return out;
    };
    struct Case {
        const char* what;
        const char* nick;
        int op;
        int value;
        std::vector<std::string> chosen;
    } cases[] = {
        {"the pressed member is opped", "n01", kNickAddOrChange, bit('@'), {"@n01", "n02", "n03"}},
        {"a member joins above", "a_first", kNickAddOrChange, 1, {"n01", "n02", "n03"}},
        {"a member leaves above", "n00", kNickRemove, 0, {"n01", "n02", "n03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearSelection();
        QTest::mousePress(list, Qt::LeftButton, {}, centre(1));
        QTest::mouseMove(list, centre(3));
        ASSERT_EQ(selected(), (std::vector<std::string>{"n01", "n02", "n03"}));
        nicklist_update(c.nick, channel, c.op, c.value);
        EXPECT_EQ(selected(), c.chosen);
        QTest::mouseMove(list, centre(6));
        EXPECT_EQ(selected(), c.chosen) << "the drag ended with the change";
        QTest::mouseRelease(list, Qt::LeftButton, {}, centre(6));
        // Back as before for the next case.
        if (c.op == kNickRemove)
            nicklist_update(c.nick, channel, kNickAddOrChange, 1);
        else if (c.value == 1)
            nicklist_update(c.nick, channel, kNickRemove, 0);
        else
            nicklist_update(c.nick, channel, kNickAddOrChange, -c.value);
        ASSERT_EQ(list->rowTextBytes(1), "n01");
    }
    // Without a drag, a change leaves the next drag whole.
    nicklist_update("a_first", channel, kNickAddOrChange, 1);
    nicklist_update("a_first", channel, kNickRemove, 0);
    list->clearSelection();
    QTest::mousePress(list, Qt::LeftButton, {}, centre(1));
    QTest::mouseMove(list, centre(4));
    EXPECT_EQ(selected(), (std::vector<std::string>{"n01", "n02", "n03", "n04"}));
    QTest::mouseRelease(list, Qt::LeftButton, {}, centre(4));
}

// A member who comes or goes at, above or below the top row and the caret
// moves them by one row exactly when the rows under them move; at the first
// row they stay, and an emptied list has neither.
TEST_F(NickListTest, TopRowAndCaretFollowARowThatComesOrGoes)
{
    ListBox* list = channel->listbox.get();
    list->resize(120, 100);
    struct Case {
        const char* what;
        const char* nick;
        bool add;
        int top_after, caret_after;
    };
    // Before each case: members n00..n59, top row 20, caret on row 30.
    const Case cases[] = {
        {"add above both", "a_first", true, 21, 31},
        {"add at the top row", "n19z", true, 21, 31},
        {"add between", "n25z", true, 20, 31},
        {"add at the caret", "n29z", true, 20, 31},
        {"add below both", "n30z", true, 20, 30},
        {"add as the last row", "zz", true, 20, 30},
        {"remove the first row", "n00", false, 19, 29},
        {"remove the top row", "n20", false, 19, 29},
        {"remove between", "n25", false, 20, 29},
        {"remove the caret's row", "n30", false, 20, 29},
        {"remove below both", "n31", false, 20, 30},
        {"remove the last row", "n59", false, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nicklist_refill(channel);
        for (int i = 0; i < 60; ++i) {
            char nick[8];
            std::snprintf(nick, sizeof nick, "n%02d", i);
            nicklist_update(nick, channel, kNickAddOrChange, 1);
        }
        ASSERT_EQ(list->count(), 60);
        list->setTopRow(20);
        list->setCaret(30);
        ASSERT_EQ(list->topRow(), 20);
        nicklist_update(c.nick, channel, c.add ? kNickAddOrChange : kNickRemove, c.add ? 1 : 0);
        EXPECT_EQ(list->count(), c.add ? 61 : 59);
        EXPECT_EQ(list->topRow(), c.top_after);
        EXPECT_EQ(list->currentRow(), c.caret_after);
        EXPECT_EQ(list_box_bar(list, Qt::Vertical)->value(), c.top_after);
        nicklist_update(c.nick, channel, c.add ? kNickRemove : kNickAddOrChange, c.add ? 0 : 1);
        for (int i = 0; i < 60; ++i) {
            char nick[8];
            std::snprintf(nick, sizeof nick, "n%02d", i);
            nicklist_update(nick, channel, kNickRemove, 0);
        }
    }
    // One member: the top row and caret stay on the first row; when the
    // member goes, the list is empty and has no caret; a member that comes
    // into the empty list leaves the caret unset.
    nicklist_update("solo", channel, kNickAddOrChange, 1);
    list->setCaret(0);
    nicklist_update("solo", channel, kNickRemove, 0);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->topRow(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    nicklist_update("again", channel, kNickAddOrChange, 1);
    EXPECT_EQ(list->topRow(), 0);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(list_box_bar(list, Qt::Vertical) && list_box_bar(list, Qt::Vertical)->isVisibleTo(list), false)
        << "one row needs no scroll bar";
}

// Rows that come and go hold the list's repaints back for a moment: the rows
// are right at once (and a picture of the list shows them), and the list
// repaints again once the moment is over.
TEST_F(NickListTest, RowChangesHoldRepaintsButNotTheRows)
{
    auto* list = channel->listbox.get();
    input_test_pump();
    PaintsSeen paints;
    paints.held = [&] { return list->paintsHeld(); };
    paints.watch({list});
    nicklist_update("bob", channel, kNickAddOrChange, 1);
    nicklist_update("ann", channel, kNickAddOrChange, bit('@'));
    EXPECT_TRUE(list->paintsHeld());
    EXPECT_EQ(shown(), (std::vector<std::string>{"@ann", "bob"}));
    nicklist_update("bob", channel, kNickRemove, 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"@ann"}));
    int& seen = paints.seen[list];
    const int grabbed = seen;
    EXPECT_FALSE(list->grab().isNull());
    paints.while_held -= seen - grabbed;  // the picture's own paint
    seen = grabbed;

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((list->paintsHeld() || seen == grabbed) && std::chrono::steady_clock::now() < until)
        input_test_pump();
    EXPECT_FALSE(list->paintsHeld());
    EXPECT_EQ(paints.while_held, 0);
    EXPECT_GT(seen, grabbed) << "no repaint once the moment was over";
    // A mode change alone takes a row out and puts it back: held again.
    nicklist_update("ann", channel, kNickAddOrChange, -bit('@'));
    EXPECT_TRUE(list->paintsHeld());
    EXPECT_EQ(shown(), (std::vector<std::string>{"ann"}));
}

// Seconds for `changes` mode and nick changes on a channel of `members`.
double churn_members(WindowRecord* channel, Connection* conn, int members, int changes)
{
    std::vector<std::string> nicks;
    for (int i = 0; i < members; ++i)
        nicks.push_back("user" + std::to_string(i * 7919 % 100003));
    std::mt19937 rng(42);
    for (const std::string& n : nicks)
        nicklist_update(n, channel, kNickAddOrChange, 1);
    const int op = nicklist_prefix_bit(conn, '@');
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < changes; ++i) {
        std::string& n = nicks[rng() % nicks.size()];
        switch (i % 4) {
        case 0: nicklist_update(n, channel, kNickAddOrChange, op); break;
        case 1: nicklist_update(n, channel, kNickAddOrChange, -op); break;
        case 2: {
            std::string renamed = n + "_";
            if (renamed.size() > 20)
                renamed = "r" + std::to_string(i);
            if (nicklist_rename(channel, n, renamed))
                n = renamed;
            break;
        }
        default:
            nicklist_update(n, channel, kNickRemove, 0);
            nicklist_update(n, channel, kNickAddOrChange, 1);
            break;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(NickListTest, ManyChangesOnALargeChannelKeepTheExactOrder)
{
    // The cost per change is measured by the benchmark; here the same churn
    // must leave a large channel's list exactly ordered.
    const int changes = 4000;
    WindowRecord* big = input_test_open("#big", kWinChannel, 0, conn);
    ASSERT_TRUE(big);
    churn_members(big, conn, 5000, changes);

    // The order is still exact after all the changes.
    std::vector<std::pair<int, std::string>> keys;
    for (StringNode* n = big->nick_list; n; n = n->next) {
        std::string lower = n->text;
        std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
        keys.push_back({-n->number, lower});
    }
    EXPECT_EQ(static_cast<int>(keys.size()), 5000);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(big->listbox->count(), 5000);
}

// The members are found through the table's key index (its one bucket is
// never searched): every member in any case, after joins, renames (also of
// case alone), parts and a rejoin; nobody who left or was renamed away.
TEST_F(NickListTest, EveryMemberIsFoundByItsNickInAnyCaseThroughChanges)
{
    WindowRecord* chan = input_test_open("#find", kWinChannel, 0, conn);
    ASSERT_TRUE(chan);
    ASSERT_EQ(chan->nick_hash.size, 1u);
    const int members = 600;
    std::map<std::string, bool> present;  // nick as given -> on the channel
    for (int i = 0; i < members; ++i) {
        const std::string nick = "Nick" + std::to_string(i);
        nicklist_update(nick, chan, kNickAddOrChange, 1);
        present[nick] = true;
    }
    for (int i = 0; i < members; i += 3) {
        const std::string nick = "Nick" + std::to_string(i);
        const std::string to = i % 2 ? "renamed" + std::to_string(i) : "NICK" + std::to_string(i);
        ASSERT_EQ(nicklist_rename(chan, nick, to), 1);
        present[nick] = false;
        present[to] = true;
    }
    for (int i = 1; i < members; i += 5) {
        const std::string nick = i % 3 == 0 ? (i % 2 ? "renamed" : "NICK") + std::to_string(i)
                                            : "Nick" + std::to_string(i);
        nicklist_update(nick, chan, kNickRemove, 0);
        nicklist_update(nick, chan, kNickRemove, 0);  // a second part finds nobody
        present[nick] = false;
    }
    nicklist_update("Nick1", chan, kNickAddOrChange, 1);  // back again
    present["Nick1"] = true;
    int on = 0;
    for (const auto& [nick, here] : present) {
        std::string upper = nick;
        std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
        SCOPED_TRACE(nick);
        if (!here) {
            if (!present.count(upper) || !present[upper]) {
                EXPECT_EQ(nicklist_find(chan, upper), nullptr);
            }
            continue;
        }
        ++on;
        for (const std::string& asked : {nick, upper}) {
            NickEntry* found = nicklist_find(chan, asked);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->text, nick);
        }
    }
    EXPECT_EQ(nicklist_count(chan), on);
}

TEST_F(NickListTest, DisplayFormOfANick)
{
    nicklist_update("opper", channel, kNickAddOrChange, 9);
    nicklist_update("plain", channel, kNickAddOrChange, 1);
    NickEntry* fixed = nicklist_find(channel, "plain");
    ASSERT_TRUE(fixed);
    WindowRecord* query = input_test_open("bob", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(query);
    nicklist_colour_hook = [](WindowRecord*, const std::string& nick, int, int, int method) {
        if (method != 1)
            return -1;
        return nick == "opper" ? 4 : nick == "stranger" ? 12 : -1;
    };
    struct Case {
        const char* what;
        WindowRecord* rec;
        int kind;
        std::string nick;
        int prefixes_on;
        int colours_on;
        std::string expect;
    };
    const Case cases[] = {
        {"kind 2 with prefixes", channel, 2, "opper", 1, 1, "@opper"},
        {"kind 2 without prefixes", channel, 2, "opper", 0, 1, "opper"},
        {"kind 1, colours off", channel, 1, "opper", 1, 0, "@opper"},
        {"coloured member", channel, 1, "opper", 1, 1, "\x03" "04@opper\x0F"},
        {"coloured member without prefix", channel, 1, "opper", 0, 1, "\x03" "04opper\x0F"},
        {"no colour", channel, 1, "plain", 1, 1, "plain"},
        {"not a member uses the rules", channel, 1, "stranger", 1, 1, "\x03" "12stranger\x0F"},
        {"another window", query, 2, "opper", 1, 1, "opper"},
        {"too long stays", channel, 1, std::string(300, 'x'), 1, 1, std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opt_set(OPT_SHOW_NICK_PREFIX, c.prefixes_on);
        opt_set(OPT_NICK_COLOURS_ENABLED, c.colours_on);
        EXPECT_EQ(nick_display_form(c.rec, c.kind, c.nick, conn), c.expect);
    }
    // A fixed item colour wins over the rules.
    fixed->extra[kNickColourState] = 2;
    fixed->extra[kNickColour] = 7;
    opt_set(OPT_NICK_COLOURS_ENABLED, 1);
    opt_set(OPT_SHOW_NICK_PREFIX, 1);
    EXPECT_EQ(nick_display_form(channel, 0, "plain", conn), "\x03" "07plain\x0F");
}

TEST(NickListSettings, ParseKeepsDefaultsForMissingFields)
{
    NicklistDefaults saved = nicklist_defaults();
    nicklist_set_defaults({0, 120, 1, 0});
    struct Case {
        const char* value;
        int side, width, auto_hide, shift_tab;
    };
    const Case cases[] = {
        {"left", 1, 120, 1, 0},
        {"right,90", 0, 90, 1, 0},
        {"off,80,0,1", 2, 80, 0, 1},
        {"middle,70", 0, 70, 1, 0},
        {"LEFT,,0", 1, 120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        NicklistDefaults s = nicklist_parse_setting(c.value);
        EXPECT_EQ(s.side, c.side);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.auto_hide, c.auto_hide);
        EXPECT_EQ(s.shift_tab, c.shift_tab);
        NicklistDefaults again = nicklist_parse_setting(nicklist_setting_text(s));
        EXPECT_EQ(again.side, s.side);
        EXPECT_EQ(again.width, s.width);
    }
    EXPECT_EQ(nicklist_setting_text({1, 100, 1, 0}), "left,100,1,0");
    nicklist_set_defaults(saved);
}

TEST_F(NickListTest, WidthFromSettingsDefaultsOrCharacters)
{
    struct Case {
        const char* what;
        int chars;
        int default_width;
        const char* saved;   // [nicklist] #kest
        int expect;          // -1: measured
    };
    const Case cases[] = {
        {"saved width", 11, 50, "right,140", 140},
        {"default width", 11, 50, nullptr, 50},
        {"measured", 11, 0, nullptr, -1},
        {"no characters: unchanged", 0, 50, "right,140", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini_write("nicklist", "#kest", c.saved, "");
        NicklistDefaults d = nicklist_defaults();
        d.width = c.default_width;
        nicklist_set_defaults(d);
        channel->side_list_chars = c.chars;
        channel->side_list_width = 77;
        int w = nicklist_width(channel);
        if (c.expect >= 0) {
            EXPECT_EQ(w, c.expect);
        } else {
            QFontMetrics fm(channel->font ? *channel->font : channel->hwnd->font());
            EXPECT_EQ(w, fm.horizontalAdvance(QStringLiteral("WIWIWIWIWIW")) + 3);
        }
    }
    ini_write("nicklist", "#kest", nullptr, "");
}

TEST(NickListRevealZone, Geometry)
{
    struct Case {
        int side;
        int x, y;
        int expect;
    };
    // A 400-pixel window, a 100-pixel list 300 high: the zone is 75 wide, 100 high.
    const Case cases[] = {
        {0, 399, 0, 1}, {0, 325, 50, 1}, {0, 324, 50, 0}, {0, 390, 101, 0},
        {1, 0, 10, 1},  {1, 75, 100, 1}, {1, 76, 10, 0},  {2, 399, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.x << "," << c.y);
        EXPECT_EQ(nicklist_reveal_zone_at(400, 100, 300, c.side, QPoint(c.x, c.y)), c.expect);
    }
}

TEST_F(NickListTest, AutoHideAndShiftTab)
{
    ListBox* list = channel->listbox.get();
    struct Step {
        const char* what;
        const char* saved;
        int event;
        int shown;
    };
    const Step steps[] = {
        {"plain right side shows", "right,100,0,0", 0, 1},
        {"auto-hide hides", "right,100,1,0", 0, 0},
        {"hidden side hides", "off,100,0,0", 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ini_write("nicklist", "#kest", s.saved, "");
        nicklist_load_settings(channel);
        nicklist_auto(channel, s.event);
        EXPECT_EQ(list->isEnabled(), s.shown != 0);
        EXPECT_EQ(channel->side_list_hidden, s.shown ? 0 : 1);
    }

    // Shift+Tab shows a hidden list only with its option.
    ini_write("nicklist", "#kest", "right,100,1,1", "");
    nicklist_load_settings(channel);
    nicklist_auto(channel, 0);
    EXPECT_EQ(channel->side_list_hidden, 1);
    nicklist_auto(channel, 3);
    EXPECT_EQ(channel->side_list_hidden, 0);

    // The countdown hides it again once the pointer left the window.
    // The user works in the window: it is the active one in an active
    // application, and no button is held (no drag).
    const QPointer<QWidget> was_active = win_active.get();
    win_active = channel->hwnd.get();
    frame_set_app_active(true);
    QTest::mouseRelease(channel->hwnd.get(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton);
    QCursor::setPos(channel->hwnd->mapToGlobal(QPoint(-50, -50)));
    EXPECT_EQ(nicklist_auto(channel, 2), 1);
    EXPECT_EQ(channel->nicklist_hide_countdown, 100);
    EXPECT_EQ(nicklist_auto(channel, 2), 0);
    EXPECT_EQ(channel->side_list_hidden, 1);
    frame_set_app_active(false);
    win_active = was_active.data();
    ini_write("nicklist", "#kest", nullptr, "");
}

// The list's width is dragged with the mouse at the strip between the text
// and the list: the width follows the pointer, Esc puts it back, and only a
// drag of more than three moves is kept in the settings (with the channel's
// own flags, when its key has them).
TEST_F(NickListTest, DraggingTheStripSetsTheWidthAndKeepsOnlyRealDrags)
{
    QWidget* window = channel->hwnd.get();
    QWidget* top = window->window();
    const QSize was_size = top->size();
    const bool was_shown = top->isVisible();
    const bool was_app_active = frame_app_active() != 0;
    top->resize(600, 400);
    top->show();
    input_test_pump();
    const QPointer<QWidget> was_active = win_active.get();
    win_active = window;
    frame_set_app_active(true);
    ListBox* list = channel->listbox.get();

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), window->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
        input_test_pump();
    };
    auto list_left = [&] { return list->mapTo(window, QPoint(0, 0)).x(); };
    auto stored = [&] {
        std::string v;
        ini_read("nicklist", "#kest", "", v, 1024, "");
        return v;
    };

    struct Case {
        const char* what;
        const char* saved;   // the channel's key before the drag
        int side;            // 0 right, 1 left
        int moves;           // pointer moves while the button is down
        int step;            // pixels per move, toward the text
        Qt::Key end;         // a key that ends the drag, or Key_unknown: release
        int kept;            // the width stays changed
        const char* after;   // the channel's key after the drag
        int hiding_default;  // channels without a key of their own auto-hide
    };
    const Case cases[] = {
        {"four moves are kept", "right,100", 0, 4, 10, Qt::Key_unknown, 1, "right,140", 0},
        {"three moves change the width but not the key", "right,100", 0, 3, 10, Qt::Key_unknown, 1,
         "right,100", 0},
        {"Esc puts the width back", "right,100", 0, 5, 10, Qt::Key_Escape, 0, "right,100", 0},
        {"Enter keeps it", "right,100", 0, 5, 4, Qt::Key_Return, 1, "right,120", 0},
        {"the channel's own flags stay", "right,100,0,0", 0, 4, 5, Qt::Key_unknown, 1,
         "right,120,0,0", 1},
        {"a left list grows to the right", "left,100", 1, 4, 10, Qt::Key_unknown, 1, "left,140", 0},
    };
    const NicklistDefaults defaults = nicklist_defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NicklistDefaults d = defaults;
        d.auto_hide = c.hiding_default;
        nicklist_set_defaults(d);
        ini_write("nicklist", "#kest", c.saved, "");
        nicklist_load_settings(channel);
        nicklist_auto(channel, 0);
        input_test_pump();
        ASSERT_EQ(list->width(), 100);
        ASSERT_EQ(channel->side_list_width, 100);
        const QRect zone = nicklist_splitter_zone(channel);
        ASSERT_FALSE(zone.isEmpty());
        EXPECT_EQ(c.side == 0 ? zone.right() + 1 : zone.left(),
                  c.side == 0 ? list_left() : list_left() + list->width());
        const QPoint grab(zone.center().x(), zone.center().y());

        // Over the strip the pointer is the sizing one; over the text not.
        send(QEvent::MouseMove, QPoint(10, grab.y()), Qt::NoButton);
        EXPECT_NE(window->cursor().shape(), Qt::SizeHorCursor);
        send(QEvent::MouseMove, grab, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::SizeHorCursor);

        send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
        const int sign = c.side == 0 ? -1 : 1;
        for (int i = 1; i <= c.moves; ++i)
            send(QEvent::MouseMove, grab + QPoint(sign * c.step * i, 0), Qt::LeftButton);
        const int dragged = 100 + c.step * c.moves;
        EXPECT_EQ(list->width(), dragged) << "the list follows the pointer";
        if (c.end != Qt::Key_unknown) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, c.end);
            input_test_pump();
        }
        send(QEvent::MouseButtonRelease, grab + QPoint(sign * c.step * c.moves, 0), Qt::NoButton);
        EXPECT_EQ(list->width(), c.kept ? dragged : 100);
        EXPECT_EQ(stored(), c.after);
        // Read again, the channel keeps its list shown beside the text.
        nicklist_load_settings(channel);
        nicklist_auto(channel, 0);
        EXPECT_EQ(channel->side_list_hidden, 0);
    }
    nicklist_set_defaults(defaults);

    // A press on the text, away from the strip, drags nothing.
    ini_write("nicklist", "#kest", "right,100", "");
    nicklist_load_settings(channel);
    nicklist_auto(channel, 0);
    input_test_pump();
    send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        send(QEvent::MouseMove, QPoint(10 + 10 * i, 10), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(60, 10), Qt::NoButton);
    EXPECT_EQ(list->width(), 100);
    EXPECT_EQ(stored(), "right,100");

    frame_set_app_active(was_app_active);
    win_active = was_active.data();
    top->resize(was_size);
    top->setVisible(was_shown);
    input_test_pump();
    ini_write("nicklist", "#kest", nullptr, "");
}

}  // namespace
