// The treebar on the real frame: connections with their windows in folders,
// mouse clicks that switch windows, /treebar; and the shared tree
// operations: path insertion, finding, selection, deletion, sorting and the
// saved state.
#define KEST_TEST_WIDGETS
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/connection.h"
#include "irc/link/connections.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/numerics/isupport.h"
#include "app/mdi_arrange.h"
#include "app/bar_docking.h"
#include "app/window_ops.h"
#include "model/window_record.h"
#include "bar_fixture.h"
#include "display/bar_windows.h"
#include "bars/bar_popups.h"
#include "bars/switchbar.h"
#include "bars/tree_view.h"
#include "picture_files.h"
#include "display/backgrounds.h"
#include "bars/treebar.h"
#include "display/window_queries.h"
#include "core/options.h"

namespace {

// Minimised: with the bars on an MDI child is hidden as well.
bool minimised(WindowRecord* rec)
{
    const int state = win_op_state(rec->hwnd.get());
    return state == 1 || state == -1;
}


// The tree as text: one line per item, indented two blanks per level.
std::string outline(QTreeWidget* tree)
{
    std::string out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() + "\n";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

QTreeWidgetItem* item_named(QTreeWidget* tree, const std::string& text)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::fromStdString(text), Qt::MatchFixedString | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The items whose selection byte is set, in walking order.
std::vector<QTreeWidgetItem*> selected_items(QTreeWidget* tree)
{
    std::vector<QTreeWidgetItem*> out;
    treeview_walk(tree, [&out](QTreeWidgetItem* i) {
        if (treeview_param_selected(treeview_param(i)))
            out.push_back(i);
        return true;
    });
    return out;
}

// An item added last under the parent (top level when null), as the
// treebar makes its items.
QTreeWidgetItem* add_item(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text, int folder, int id)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(text));
    treeview_set_param(item, treeview_make_param(id, folder));
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

void click_item(QTreeWidget* tree, QTreeWidgetItem* item, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ASSERT_TRUE(item);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, r.center());
    BarTest::pump();
}

class TreebarTest : public BarTest {
protected:
    // A click on a window's entry on one of the two bars: its treebar item,
    // else its switchbar button.
    void click_on_bar(bool on_tree, WindowRecord* rec, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        if (on_tree)
            click_item(tree, tree_item_of(rec), mods);
        else
            click_button(rec, mods);
        pump();
    }
};

// The two bars a click case runs on, by name for the trace.
struct BarCase {
    const char* bar;
    bool on_tree;
};
constexpr BarCase kBothBars[] = {{"switchbar", false}, {"treebar", true}};

TEST_F(TreebarTest, NetworkNodeHoldsItsChannelsInACountedFolder)
{
    join("#a");
    join("#b");
    feed(":peer!u@h PRIVMSG me :hi");
    EXPECT_EQ(bar_window(BAR_TREEBAR), panel);
    EXPECT_EQ(panel->objectName(), "Kest_TreeBar");
    EXPECT_EQ(outline(tree), "irc.test me\n"
                             "  Channel: 2\n"
                             "    #a\n"
                             "    #b\n"
                             "  Query: 1\n"
                             "    peer\n");
    leave("#b");
    pump();
    EXPECT_EQ(outline(tree), "irc.test me\n"
                             "  Channel: 1\n"
                             "    #a\n"
                             "  Query: 1\n"
                             "    peer\n")
        << "a closed channel leaves and the count follows";
}

// A query with a peer whose nick is in Latin-5: its item in the tree and
// its switchbar button show the nick as the query's text shows it (the
// default character set reads the byte as Windows-1252, the Turkish one as
// the Turkish letter), not as a broken character; a UTF-8 nick stays as it is.
TEST_F(TreebarTest, LegacyNicksShowAsTheirWindowsTextShowsThem)
{
    feed(":\xDEule!u@h PRIVMSG me :merhaba");
    feed(":\xC3\x87" "a\xC4\x9Fr\xC4\xB1!u@h PRIVMSG me :selam");
    WindowRecord* legacy = win_find_by_name("\xDEule", status->conn);
    WindowRecord* utf8 = win_find_by_name("\xC3\x87" "a\xC4\x9Fr\xC4\xB1", status->conn);
    ASSERT_TRUE(legacy && utf8);
    struct Case {
        const char* name;
        int charset;
        const char* legacy_shown;
    };
    const Case cases[] = {
        {"default set", 1, "\xC3\x9Eule"},
        {"Turkish set", 162, "\xC5\x9Eule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        legacy->font_charset = c.charset;
        utf8->font_charset = c.charset;
        treebar_refresh(nullptr, 0);
        pump();
        ASSERT_TRUE(tree_item_of(legacy) && tree_item_of(utf8));
        EXPECT_EQ(tree_item_of(legacy)->text(0), QString::fromUtf8(c.legacy_shown));
        EXPECT_EQ(switchbar_button_text(legacy), QString::fromUtf8(c.legacy_shown));
        EXPECT_EQ(tree_item_of(utf8)->text(0), QString::fromUtf8("\xC3\x87" "a\xC4\x9Fr\xC4\xB1"));
        EXPECT_EQ(switchbar_button_text(utf8), QString::fromUtf8("\xC3\x87" "a\xC4\x9Fr\xC4\xB1"));
    }
}

// The tooltip of a button reads the name as the button does: a Latin-5
// nick is a Turkish letter under the Turkish set, not a broken character,
// and a UTF-8 nick stays as it is.
TEST_F(TreebarTest, ButtonTooltipReadsLegacyNicksAsTheButtonDoes)
{
    feed(":\xDEule!u@h PRIVMSG me :merhaba");
    feed(":\xC3\x87" "a\xC4\x9Fr\xC4\xB1!u@h PRIVMSG me :selam");
    WindowRecord* legacy = win_find_by_name("\xDEule", status->conn);
    WindowRecord* utf8 = win_find_by_name("\xC3\x87" "a\xC4\x9Fr\xC4\xB1", status->conn);
    ASSERT_TRUE(legacy && utf8);
    for (int charset : {1, 162}) {
        SCOPED_TRACE(charset);
        legacy->font_charset = charset;
        utf8->font_charset = charset;
        EXPECT_EQ(QString::fromStdString(switchbar_tooltip_text(legacy)), switchbar_button_text(legacy));
        EXPECT_EQ(switchbar_tooltip_text(utf8), "\xC3\x87" "a\xC4\x9Fr\xC4\xB1");
    }
    EXPECT_EQ(switchbar_tooltip_text(legacy), "\xC5\x9Eule");
    EXPECT_EQ(switchbar_tooltip_text(nullptr), "");
}

// A channel named with bold, colour or plain codes shows its letters on
// both bars, the codes taking no room; the tooltip keeps the codes, which
// it draws as formatting.
TEST_F(TreebarTest, FormattingCodesInAChannelNameTakeNoRoomOnTheBars)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"#\x02kal\xC4\xB1n", "#kal\xC4\xB1n"},
        {"#\x03" "4,12k\xC4\xB1rm\xC4\xB1z\xC4\xB1\x0F", "#k\xC4\xB1rm\xC4\xB1z\xC4\xB1"},
        {"#a\x1F\x16" "b", "#ab"},
        {"#\x03" "99", "#"},
        {"#d\xFCz", "#d\xC3\xBCz"},
        {"#x", "#x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WindowRecord* rec = join(c.name);
        ASSERT_TRUE(rec);
        treebar_refresh(nullptr, 0);
        pump();
        ASSERT_TRUE(tree_item_of(rec));
        EXPECT_EQ(tree_item_of(rec)->text(0), QString::fromUtf8(c.shown));
        EXPECT_EQ(switchbar_button_text(rec), QString::fromUtf8(c.shown));
        EXPECT_EQ(switchbar_tooltip_text(rec), std::string(c.name).find('\xFC') == std::string::npos
                                                  ? std::string(c.name)
                                                  : std::string("#d\xC3\xBCz"));
    }
}

TEST_F(TreebarTest, WithoutFoldersOrCountsWindowsStandUnderTheirConnection)
{
    join("#a");
    feed(":peer!u@h PRIVMSG me :hi");
    opt_set(OPT_N8_6, 0);
    treebar_refresh(nullptr, 0);
    EXPECT_EQ(outline(tree), "irc.test me\n  #a\n  peer\n");
    opt_set(OPT_N8_6, 1);
    opt_set(OPT_N8_4, 0);
    treebar_refresh(nullptr, 0);
    EXPECT_EQ(outline(tree), "irc.test me\n  Channel\n    #a\n  Query\n    peer\n");
}

TEST_F(TreebarTest, TwoConnectionsGetTheirOwnNodesAndFolderIds)
{
    join("#a");
    Connection* other = conn_new_with_status(conn_list);
    ASSERT_TRUE(other);
    ASSERT_TRUE(win_find_by_type(kWinStatus, other));
    WindowRecord* chan2 = win_record_new(1);
    chan2->type = kWinChannel;
    chan2->name = "#a";
    chan2->conn = other;
    treebar_refresh(nullptr, 0);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* f1 = tree->topLevelItem(0)->child(0);
    QTreeWidgetItem* f2 = tree->topLevelItem(1)->child(0);
    ASSERT_TRUE(f1 && f2);
    EXPECT_TRUE(treeview_param_folder(treeview_param(f1)));
    EXPECT_TRUE(treeview_param_folder(treeview_param(f2)));
    const int id1 = treeview_param_id(treeview_param(f1));
    const int id2 = treeview_param_id(treeview_param(f2));
    EXPECT_GT(id1, kTreeFolderIdFirst);
    EXPECT_GT(id2, kTreeFolderIdFirst);
    EXPECT_GE(std::abs(id1 - id2), 10) << "no two status windows share folder ids";
}

TEST_F(TreebarTest, DccGroupingMovesChatsBetweenFolders)
{
    WindowRecord* chat = win_record_new(1);
    chat->type = kWinQuery;
    chat->subtype = kQueryDccChat;
    chat->name = "=Bob Bob";
    chat->conn = conn;
    WindowRecord* fserve = win_record_new(1);
    fserve->type = kWinQuery;
    fserve->subtype = kQueryFserve;
    fserve->name = "=Ann Ann";
    fserve->conn = conn;
    struct Case {
        int grouping;
        const char* outline;
    } cases[] = {
        {0, "irc.test me\n  Chat: 1\n    Bob\n  Fserve: 1\n    Ann\n"},
        {1, "irc.test me\n  DCC: 2\n    Chat Bob\n    Fserve Ann\n"},
        {2, "irc.test me\n  Chat: 2\n    Chat Bob\n    Fserve Ann\n"},
    };
    for (const Case& c : cases) {
        opt_set(OPT_N8_7, c.grouping);
        treebar_refresh(nullptr, 0);
        EXPECT_EQ(outline(tree), c.outline) << c.grouping;
    }
}

TEST_F(TreebarTest, ClickOnAChannelActivatesItAndTheActiveWindowIsSelected)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(a->hwnd.get(), 0);
    pump();
    QTreeWidgetItem* ia = tree_item_of(a);
    QTreeWidgetItem* ib = tree_item_of(b);
    ASSERT_TRUE(ia && ib);
    EXPECT_TRUE(treeview_param_selected(treeview_param(ia))) << "the active window's item is selected";
    EXPECT_FALSE(treeview_param_selected(treeview_param(ib)));

    click_item(tree, ib);
    EXPECT_EQ(win_active.get(), b->hwnd.get());
    EXPECT_EQ(win_op_state(a->hwnd.get()), 0) << "the other channel is left alone";
    EXPECT_TRUE(treeview_param_selected(treeview_param(tree_item_of(b))));
    EXPECT_FALSE(treeview_param_selected(treeview_param(tree_item_of(a))));
    EXPECT_EQ(selected_items(tree).size(), 1u);

    // Clicking the active window's item again minimises it.
    click_item(tree, tree_item_of(b));
    EXPECT_TRUE(minimised(b));
    // A click on a folder activates nothing.
    QWidget* before = win_active.get();
    click_item(tree, item_named(tree, "Channel: 2"));
    EXPECT_EQ(win_active.get(), before);
}

TEST_F(TreebarTest, OnlyTheSelectedItemsTextIsHighlightedNotItsIndentation)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(b->hwnd.get(), 0);
    pump();
    QTreeWidgetItem* ib = tree_item_of(b);
    ASSERT_TRUE(ib && treeview_param_selected(treeview_param(ib)));
    tree->scrollToItem(ib);
    const QRect r = tree->visualItemRect(ib);
    ASSERT_GT(r.left(), 4) << "a channel item stands indented";
    const QImage shot = tree->viewport()->grab().toImage();
    const QColor highlight = tree->palette().color(QPalette::Highlight);
    // Left of the item, in the indentation: the tree's background.
    EXPECT_NE(QColor(shot.pixel(2, r.center().y())), highlight);
    // The text box itself carries the highlight.
    bool lit = false;
    for (int x = r.left(); x < r.right() && !lit; ++x)
        lit = QColor(shot.pixel(x, r.center().y())) == highlight;
    EXPECT_TRUE(lit);
}

TEST_F(TreebarTest, MessageRaisesTheItemsLevelAndTheFolderTakesTheHighest)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    win_activate(a->hwnd.get(), 0);
    pump();
    feed(":peer!u@h PRIVMSG #b :hello");
    ASSERT_EQ(b->activity, kActivityMessage);
    EXPECT_EQ(tree_item_of(b)->data(0, kTreeRoleLevel).toInt(), kActivityMessage);
    EXPECT_EQ(tree_item_of(a)->data(0, kTreeRoleLevel).toInt(), 0) << "the other channel stays plain";
    QTreeWidgetItem* folder = item_named(tree, "Channel: 2");
    ASSERT_TRUE(folder && folder->isExpanded());
    EXPECT_EQ(treeview_item_level(folder), 0) << "an open folder leaves the colour to its items";
    folder->setExpanded(false);
    EXPECT_EQ(treeview_item_level(folder), kActivityMessage) << "a closed one takes the highest";
}

// A folder shows the strongest level of its windows, a highlight over a
// message over an event, in whichever order the windows stand or the levels
// came; an event beside a highlight does not hide the highlight.
TEST_F(TreebarTest, AFolderShowsItsStrongestLevelNotItsLargestNumber)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    ASSERT_TRUE(a && b && c);
    win_activate(c->hwnd.get(), 0);
    pump();
    const struct {
        int a, b, folder;
    } cases[] = {
        {kActivityHighlight, kActivityText, kActivityHighlight},
        {kActivityText, kActivityHighlight, kActivityHighlight},
        {kActivityText, kActivityMessage, kActivityMessage},
        {kActivityMessage, kActivityHighlight, kActivityHighlight},
        {kActivityText, kActivityNone, kActivityText},
        {kActivityNone, kActivityNone, kActivityNone},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + "/" + std::to_string(k.b));
        for (int round = 0; round < 2; ++round) {
            a->activity = k.a;
            b->activity = k.b;
            win_activity_repaint(a);
            win_activity_repaint(b);
            pump();
            EXPECT_EQ(tree_item_of(a)->data(0, kTreeRoleLevel).toInt(), k.a);
            EXPECT_EQ(tree_item_of(b)->data(0, kTreeRoleLevel).toInt(), k.b);
            QTreeWidgetItem* folder = item_named(tree, "Channel: 3");
            ASSERT_TRUE(folder);
            folder->setExpanded(false);
            EXPECT_EQ(treeview_item_level(folder), k.folder);
            folder->setExpanded(true);
        }
    }
}

// The colour of a folder or network node by its state: closed, it shows the
// strongest level of all beneath it and of its own window, so a highlight
// in a channel is not hidden by an event in the status window; open, it shows
// only its own window's level (a folder none), its items showing theirs.
// Each case is closed and opened twice, with a refresh between.
TEST_F(TreebarTest, AClosedNodeShowsTheStrongestLevelBeneathItAnOpenOneItsOwn)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    ASSERT_TRUE(a && b && c);
    win_activate(c->hwnd.get(), 0);
    pump();
    const int N = kActivityNone, T = kActivityText, M = kActivityMessage, H = kActivityHighlight;
    const struct {
        int status, a, b;
        int folder_closed;       // an open folder shows none
        int node_open, node_closed;
    } cases[] = {
        {N, H, N, H, N, H},
        {T, N, H, H, T, H},
        {T, H, T, H, T, H},
        {M, T, N, T, M, M},
        {H, T, M, M, H, H},
        {T, N, N, N, T, T},
        {N, M, T, M, N, M},
        {N, N, N, N, N, N},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.status) + "/" + std::to_string(k.a) + "/" + std::to_string(k.b));
        status->activity = k.status;
        a->activity = k.a;
        b->activity = k.b;
        for (WindowRecord* rec : {status, a, b})
            win_activity_repaint(rec);
        pump();
        QTreeWidgetItem* node = tree_item_of(status);
        QTreeWidgetItem* folder = item_named(tree, "Channel: 3");
        ASSERT_TRUE(node && folder);
        for (int round = 0; round < 2; ++round) {
            node->setExpanded(true);
            folder->setExpanded(true);
            EXPECT_EQ(treeview_item_level(node), k.node_open);
            EXPECT_EQ(treeview_item_level(folder), N);
            EXPECT_EQ(treeview_item_level(tree_item_of(a)), k.a) << "a window item shows its own";
            EXPECT_EQ(treeview_item_level(tree_item_of(b)), k.b);
            folder->setExpanded(false);
            EXPECT_EQ(treeview_item_level(folder), k.folder_closed);
            EXPECT_EQ(treeview_item_level(node), k.node_open) << "the node is still open";
            node->setExpanded(false);
            EXPECT_EQ(treeview_item_level(node), k.node_closed);
            folder->setExpanded(true);
            EXPECT_EQ(treeview_item_level(node), k.node_closed) << "whatever the folder inside does";
            treebar_refresh(nullptr, 0);
            EXPECT_FALSE(node->isExpanded()) << "a refresh leaves the closed node closed";
            EXPECT_EQ(treeview_item_level(node), k.node_closed);
        }
        node->setExpanded(true);
    }
}

// The drawn text takes the colour of the level the item shows: a closed
// folder holding a highlight is drawn in the highlight colour, the same
// folder open is not.
TEST_F(TreebarTest, TheFolderIsDrawnInTheColourOfItsShownLevel)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(b->hwnd.get(), 0);
    pump();
    a->activity = kActivityHighlight;
    win_activity_repaint(a);
    pump();
    QColor highlight;
    ASSERT_TRUE(switchbar_activity_colour(kActivityHighlight, &highlight));
    QTreeWidgetItem* folder = item_named(tree, "Channel: 2");
    ASSERT_TRUE(folder);
    auto shows = [&](QColor colour) {
        pump();
        const QRect r = tree->visualItemRect(folder);
        const QImage shot = tree->viewport()->grab().toImage();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(shot.pixel(x, y)) == colour)
                    return true;
        return false;
    };
    for (int round = 0; round < 2; ++round) {
        folder->setExpanded(false);
        EXPECT_TRUE(shows(highlight));
        folder->setExpanded(true);
        EXPECT_FALSE(shows(highlight));
    }
}

// The bars' clock, set by the test.
qint64 g_fake_ms = 0;
qint64 fake_ms() { return g_fake_ms; }

struct FakeBarClock {
    qint64 (*saved)() = switchbar_clock_ms;
    FakeBarClock() { switchbar_clock_ms = fake_ms; }
    ~FakeBarClock() { switchbar_clock_ms = saved; }
};

// While a click that brought the frame forward is less than 250 ms old, a
// refresh leaves the selection where it is; from 250 ms on the active
// window's item is selected again. A button click in between does not end
// that time; a refresh that rebuilds by choice (mode 1) is not held back.
TEST_F(TreebarTest, ARefreshLeavesTheSelectionAloneRightAfterAClickBroughtTheFrameForward)
{
    FakeBarClock clock;
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    // Far from the real clock's values, which the tests after this one use.
    g_fake_ms = 1'000'000'000'000;
    win_activate(a->hwnd.get(), 0);
    pump();
    auto selected = [this](WindowRecord* rec) {
        return treeview_param_selected(treeview_param(tree_item_of(rec))) != 0;
    };
    ASSERT_TRUE(selected(a));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        WindowRecord* from = round == 0 ? a : b;
        WindowRecord* to = round == 0 ? b : a;
        switchbar_note_click_activation();
        const qint64 at = g_fake_ms;
        win_activate(to->hwnd.get(), 0);
        pump();
        treebar_refresh(nullptr, 0);
        EXPECT_TRUE(selected(from)) << "just after the click";
        EXPECT_FALSE(selected(to));
        // The switchbar's click clears its own record, not this time.
        click_button(to, Qt::ControlModifier);
        win_activate(to->hwnd.get(), 0);
        g_fake_ms = at + kClickActivationMs - 1;
        treebar_refresh(nullptr, 0);
        EXPECT_TRUE(selected(from)) << "at 249 ms";
        g_fake_ms = at + kClickActivationMs;
        treebar_refresh(nullptr, 0);
        EXPECT_TRUE(selected(to)) << "at 250 ms";
        EXPECT_FALSE(selected(from));
        g_fake_ms += 5000;
    }
    // Mode 1 selects at once.
    switchbar_note_click_activation();
    win_activate(b->hwnd.get(), 0);
    pump();
    treebar_refresh(nullptr, 1);
    EXPECT_TRUE(selected(b));
}

// Ctrl+click on a window that is not the active one, on its switchbar button
// or its treebar item, minimises that window only: the active window stays
// active and shown, and the window just hidden is not brought forward (its
// unseen message stays marked). A
// second Ctrl+click leaves the minimised window alone and activates nothing.
TEST_F(TreebarTest, CtrlClickMinimisesAnInactiveWindowAndLeavesTheActiveOneActive)
{
    for (const BarCase& c : kBothBars) {
        SCOPED_TRACE(c.bar);
        WindowRecord* a = join("#a");
        WindowRecord* b = join("#b");
        ASSERT_TRUE(a && b);
        win_activate(a->hwnd.get(), 0);
        pump();
        ASSERT_EQ(win_active.get(), a->hwnd.get());
        feed(":peer!u@h PRIVMSG #b :merhaba");
        ASSERT_EQ(b->activity, kActivityMessage);
        for (int round = 0; round < 2; ++round) {
            click_on_bar(c.on_tree, b, Qt::ControlModifier);
            EXPECT_TRUE(minimised(b)) << "round " << round;
            EXPECT_FALSE(b->hwnd->isVisible()) << "round " << round;
            EXPECT_EQ(win_active.get(), a->hwnd.get()) << "round " << round << ": the hidden window became active";
            EXPECT_EQ(win_op_state(a->hwnd.get()), 0) << "round " << round;
            EXPECT_TRUE(a->hwnd->isVisible()) << "round " << round;
            EXPECT_EQ(b->activity, kActivityMessage) << "round " << round << ": the message is still unseen";
            // The tree follows the minimise to the active window's item.
            if (round == 0) {
                ASSERT_TRUE(tree_item_of(a));
                EXPECT_TRUE(treeview_param_selected(treeview_param(tree_item_of(a))));
            }
        }
        leave("#a");
        leave("#b");
    }
}

// A maximised window in use goes down on a click on its own button or item,
// as a plain one does: the first click on the item picks the item, the next
// one minimises; the window under it comes up, and a third click brings the
// window back. Before, every click on the active maximised window did nothing.
TEST_F(TreebarTest, ClickOnTheActiveMaximisedWindowMinimisesItOnBothBars)
{
    for (const BarCase& c : kBothBars) {
        SCOPED_TRACE(c.bar);
        WindowRecord* a = join("#a");
        WindowRecord* b = join("#b");
        ASSERT_TRUE(a && b);
        win_activate(a->hwnd.get(), 0);
        win_activate(b->hwnd.get(), kActivateMaximised);
        pump();
        ASSERT_EQ(win_active.get(), b->hwnd.get());
        ASSERT_EQ(win_op_state(b->hwnd.get()), 2);
        auto click = [&](WindowRecord* rec) { click_on_bar(c.on_tree, rec); };
        if (c.on_tree) {
            // An item not clicked before only takes the click.
            click(b);
            EXPECT_EQ(win_active.get(), b->hwnd.get());
            EXPECT_EQ(win_op_state(b->hwnd.get()), 2);
        }
        click(b);
        EXPECT_TRUE(minimised(b)) << "the active maximised window stayed up";
        EXPECT_EQ(win_active.get(), a->hwnd.get()) << "the window under it comes up";
        click(b);
        EXPECT_EQ(win_active.get(), b->hwnd.get()) << "the next click brings it back";
        EXPECT_FALSE(minimised(b));
        // A click on another window's entry only switches to it.
        click(a);
        EXPECT_EQ(win_active.get(), a->hwnd.get());
        EXPECT_FALSE(minimised(a));
        EXPECT_FALSE(minimised(b));
        // Ctrl takes a maximised window down too, and leaves the active one.
        win_activate(b->hwnd.get(), kActivateMaximised);
        win_activate(a->hwnd.get(), kActivateMaximised);
        pump();
        ASSERT_EQ(win_active.get(), a->hwnd.get());
        click_on_bar(c.on_tree, b, Qt::ControlModifier);
        EXPECT_TRUE(minimised(b)) << "Ctrl+click left a maximised window up";
        EXPECT_EQ(win_active.get(), a->hwnd.get());
        leave("#a");
        leave("#b");
    }
}

// Ctrl+T puts the keys in the tree: the arrows walk its items and Return
// switches to the chosen window. The tree is refreshed all the time meanwhile
// (a line arriving anywhere, a blinking button); a refresh that finds the
// same active window leaves the item the keys moved to where it is.
TEST_F(TreebarTest, ArrowKeysInTheTreeKeepTheirItemThroughRefreshesAndReturnSwitches)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    ASSERT_TRUE(a && b);
    win_activate(a->hwnd.get(), 0);
    pump();
    tree->setFocus();
    pump();
    ASSERT_TRUE(tree->hasFocus());
    ASSERT_EQ(tree->currentItem(), tree_item_of(a));
    QTest::keyClick(tree, Qt::Key_Down);
    pump();
    ASSERT_EQ(tree->currentItem(), tree_item_of(b)) << "Down goes to the next window";

    struct Refresh {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Refresh> refreshes = {
        {"a line in another channel", [&] { feed(":peer!u@h PRIVMSG #b :selam"); }},
        {"a query opened by a peer", [&] { feed(":peer!u@h PRIVMSG me :merhaba"); }},
        {"the switchbar painted", [] { switchbar_repaint(); }},
        {"a rebuild", [] { treebar_refresh(nullptr, 0); }},
        {"a blink tick", [] { switchbar_blink_tick(); }},
        {"the same again", [] { treebar_refresh(nullptr, 0); }},
    };
    for (const Refresh& r : refreshes) {
        r.run();
        pump();
        EXPECT_EQ(win_active.get(), a->hwnd.get()) << r.what;
        EXPECT_EQ(tree->currentItem(), tree_item_of(b)) << "the keys' item after " << r.what;
        const std::vector<QTreeWidgetItem*> chosen = selected_items(tree);
        ASSERT_EQ(chosen.size(), 1u) << r.what;
        EXPECT_EQ(chosen[0], tree_item_of(b)) << "the one item shown chosen after " << r.what;
    }

    QTest::keyClick(tree, Qt::Key_Return);
    pump();
    EXPECT_EQ(win_active.get(), b->hwnd.get()) << "Return switches to the chosen window";
    EXPECT_EQ(tree->currentItem(), tree_item_of(b));

    // Another window made active while the keys are in the tree: the tree
    // shows it, once, and the keys walk on from there.
    tree->setFocus();
    pump();
    QTest::keyClick(tree, Qt::Key_Up);
    pump();
    ASSERT_EQ(tree->currentItem(), tree_item_of(a));
    win_activate(status->hwnd.get(), 0);
    tree->setFocus();
    pump();
    treebar_refresh(nullptr, 0);
    pump();
    EXPECT_EQ(tree->currentItem(), tree_item_of(status)) << "a newly active window is shown";
    QTest::keyClick(tree, Qt::Key_Down);
    pump();
    feed(":peer!u@h PRIVMSG #a :tekrar");
    pump();
    EXPECT_NE(tree->currentItem(), tree_item_of(status)) << "and the keys move on from it";

    // Out of the tree, a refresh shows the active window again.
    QTest::keyClick(tree, Qt::Key_Down);
    pump();
    status->editbox.get()->setFocus();
    pump();
    treebar_refresh(nullptr, 0);
    pump();
    const std::vector<QTreeWidgetItem*> chosen = selected_items(tree);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], tree_item_of(status));
}

TEST_F(TreebarTest, HiddenWindowLosesItsItemAndGetsItBackExpanded)
{
    WindowRecord* a = join("#a");
    ASSERT_TRUE(tree_item_of(a));
    treebar_update_window_item(a, 0);
    EXPECT_FALSE(tree_item_of(a));
    treebar_update_window_item(a, 1);
    ASSERT_TRUE(tree_item_of(a));
    EXPECT_TRUE(tree_item_of(a)->parent()->isExpanded());
    treebar_update_window_item(nullptr, 0);  // a stale record is ignored
}

TEST_F(TreebarTest, RefreshWithoutChangesKeepsTheSameItems)
{
    WindowRecord* a = join("#a");
    QTreeWidgetItem* before = tree_item_of(a);
    treebar_refresh(nullptr, 0);
    treebar_refresh(nullptr, 0);
    EXPECT_EQ(tree_item_of(a), before) << "an unchanged model rebuilds nothing";
    join("#b");
    win_activate(status->hwnd.get(), 0);
    pump();
    item_named(tree, "Channel: 2")->setExpanded(false);
    pump();
    feed(":peer!u@h PRIVMSG #a :hello");
    EXPECT_FALSE(item_named(tree, "Channel: 2")->isExpanded()) << "a collapsed folder stays collapsed";
    join("#c");
    EXPECT_TRUE(item_named(tree, "Channel: 3")->isExpanded()) << "the newly active window's folder opens";
    item_named(tree, "Channel: 3")->setExpanded(false);
    treebar_refresh(nullptr, 3);
    EXPECT_TRUE(item_named(tree, "Channel: 3")->isExpanded());
    treebar_refresh(nullptr, 4);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
}

// Everything the tree shows of its items, in walking order: text, place,
// parent, id and kind, colour (level), blink and icon.
std::string tree_state(QTreeWidget* tree)
{
    std::string out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
               " param=" + std::to_string(treeview_param(item)) +
               " level=" + item->data(0, kTreeRoleLevel).toString().toStdString() +
               " inside=" + item->data(0, kTreeRoleInsideLevel).toString().toStdString() +
               " blink=" + item->data(0, kTreeRoleBlink).toString().toStdString() +
               " icon=" + item->data(0, kTreeRoleIcon).toString().toStdString() +
               " window=" + item->data(0, kTreeRoleWindow).toString().toStdString() +
               " number=" + item->data(0, kTreeRoleIconNumber).toString().toStdString() +
               " indicator=" + std::to_string(item->childIndicatorPolicy()) +
               (item->childCount() ? "" : " leaf-open=" + std::to_string(item->isExpanded())) + "\n";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

// The tree follows each change by updating only what changed: after every
// step it must show what a treebar built from nothing shows.
TEST_F(TreebarTest, TreeKeptUpToDateEqualsAFreshBuildAfterEveryStep)
{
    Connection* other = nullptr;
    auto feed_other = [&](const std::string& line) {
        irc_dispatch_line(line, other);
        pump();
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"joins", [&] { join("#b"); join("#a"); join("#c"); }},
        {"a query", [&] { feed(":peer!u@h PRIVMSG me :hi"); }},
        {"a message raises a level", [&] { feed(":peer!u@h PRIVMSG #b :hello"); }},
        {"a part closes a channel", [&] { leave("#a"); }},
        {"a closed window", [&] { win_op_close(win_find_channel("#c", conn)->hwnd.get()); pump(); }},
        {"the query renamed by NICK", [&] { feed(":peer!u@h NICK :zed"); }},
        {"a join after the rename", [&] { join("#aa"); }},
        {"sorting by name", [&] { opt_set(OPT_SWITCHBAR_SORT, 1); win_list_change(kWinListOrder); treebar_refresh(nullptr, 0); }},
        {"sorting by creation", [&] { opt_set(OPT_SWITCHBAR_SORT, 0); win_list_change(kWinListOrder); treebar_refresh(nullptr, 0); }},
        {"counts off", [&] { opt_set(OPT_N8_4, 0); treebar_refresh(nullptr, 0); }},
        {"folders off", [&] { opt_set(OPT_N8_6, 0); treebar_refresh(nullptr, 0); }},
        {"folders and counts on", [&] { opt_set(OPT_N8_6, 1); opt_set(OPT_N8_4, 1); treebar_refresh(nullptr, 0); }},
        {"a window hidden", [&] { treebar_update_window_item(win_find_channel("#b", conn), 0); }},
        {"the folder closed", [&] { item_named(tree, "Channel: 1")->setExpanded(false); pump(); }},
        {"the window shown again", [&] { treebar_update_window_item(win_find_channel("#b", conn), 1); }},
        {"a second connection", [&] {
             other = add_connection("irc.other");
             ASSERT_TRUE(other);
             feed_other(":me!u@h JOIN :#b");
             feed_other(":me!u@h JOIN :#x");
         }},
        {"the first connection's status active", [&] { win_activate(status->hwnd.get(), 0); pump(); }},
        {"a part on the second connection", [&] { feed_other(":me!u@h PART #b :bye"); }},
        {"a join on the first", [&] { join("#d"); }},
    };
    for (const Step& step : steps) {
        step.run();
        pump();
        const std::string kept = tree_state(tree);
        ASSERT_NO_FATAL_FAILURE(remake_treebar());
        pump();
        EXPECT_EQ(kept, tree_state(tree)) << "after: " << step.what;
    }
    // A treebar made again while a refresh still waited for the old one's
    // tree follows the next change all the same.
    irc_dispatch_line(":me!u@h JOIN :#late", conn);
    delete panel;
    panel = treebar_create();
    ASSERT_TRUE(panel);
    tree = panel->findChild<QTreeWidget*>();
    treebar_refresh(nullptr, 0);
    join("#later");
    EXPECT_NE(tree_state(tree).find("#later"), std::string::npos);
    EXPECT_NE(tree_state(tree).find("zed"), std::string::npos);
    EXPECT_NE(tree_state(tree).find("Status me"), std::string::npos) << "the second connection has its node";
}

// Only items with children are opened. Left on a window's item moves to
// its parent at the first press; a node opens when it gains its first
// child, unless the user closed it before.
TEST_F(TreebarTest, WindowItemsStayClosedAndANodeOpensWithItsFirstChild)
{
    WindowRecord* a = join("#a");
    join("#b");
    for (WindowRecord* rec : {a, win_find_channel("#b", conn), status}) {
        ASSERT_TRUE(tree_item_of(rec));
        if (tree_item_of(rec)->childCount() == 0) {
            EXPECT_FALSE(tree_item_of(rec)->isExpanded()) << tree_item_of(rec)->text(0).toStdString();
        }
    }
    EXPECT_TRUE(item_named(tree, "Channel: 2")->isExpanded());

    tree->setFocus();
    struct Press {
        const char* from;
        const char* to;
        bool from_open_after;
    };
    const Press presses[] = {
        {"#a", "Channel: 2", false},             // a window's item: straight up
        {"Channel: 2", "Channel: 2", false},     // an open folder closes first
        {"Channel: 2", "irc.test me", false},    // then up
    };
    for (const Press& p : presses) {
        tree->setCurrentItem(item_named(tree, p.from));
        pump();
        QTest::keyClick(tree, Qt::Key_Left);
        pump();
        ASSERT_TRUE(tree->currentItem());
        EXPECT_EQ(tree->currentItem()->text(0).toStdString(), p.to) << "Left from " << p.from;
        EXPECT_EQ(item_named(tree, p.from)->isExpanded(), p.from_open_after) << "Left from " << p.from;
    }

    // Without folders the windows stand under their connection's node.
    opt_set(OPT_N8_6, 0);
    treebar_refresh(nullptr, 0);
    leave("#a");
    leave("#b");
    pump();
    ASSERT_EQ(outline(tree), "irc.test me\n");
    struct Step {
        const char* what;
        std::function<void()> run;
        bool node_open;
    };
    const std::vector<Step> steps = {
        {"the first window under the node", [&] { join("#c"); }, true},
        {"a second one", [&] { join("#d"); }, true},
        {"the node closed by the user", [&] { tree->topLevelItem(0)->setExpanded(false); }, false},
        {"its windows gone", [&] { leave("#c"); leave("#d"); }, false},
        // A query is not made the active window, so nothing opens its node.
        {"a window under the closed node", [&] { feed(":peer!u@h PRIVMSG me :hi"); }, false},
        {"the node opened by the user", [&] { tree->topLevelItem(0)->setExpanded(true); }, true},
        {"emptied again", [&] { win_op_close(win_find_by_name("peer", conn)->hwnd.get()); }, false},
        {"a window under it again", [&] { join("#f"); }, true},
        {"and the same again", [&] { leave("#f"); join("#f"); }, true},
    };
    for (const Step& step : steps) {
        step.run();
        pump();
        ASSERT_TRUE(tree->topLevelItem(0));
        if (tree->topLevelItem(0)->childCount()) {
            EXPECT_EQ(tree->topLevelItem(0)->isExpanded(), step.node_open) << "after: " << step.what;
        }
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            EXPECT_FALSE(tree->topLevelItem(0)->child(i)->isExpanded()) << "after: " << step.what;
    }

    // A connection's node made with nothing under it opens with its first
    // window, though that window is not the active one.
    Connection* other = add_connection("irc.other");
    ASSERT_TRUE(other);
    pump();
    irc_dispatch_line(":peer!u@h PRIVMSG me :hi", other);
    pump();
    WindowRecord* query = win_find_by_name("peer", other);
    ASSERT_TRUE(query && tree_item_of(query));
    EXPECT_NE(win_active.get(), query->hwnd.get());
    ASSERT_TRUE(tree_item_of(query)->parent());
    EXPECT_TRUE(tree_item_of(query)->parent()->isExpanded());
    EXPECT_FALSE(tree_item_of(query)->isExpanded());
}

TEST_F(TreebarTest, TreebarCommandHidesAndShowsThePanel)
{
    ASSERT_TRUE(panel->isVisible());
    EXPECT_NE(type("/treebar").find("* Treebar gösterimi açık"), std::string::npos);
    EXPECT_NE(type("/treebar off").find("* Treebar gösterimi kapalı"), std::string::npos);
    EXPECT_FALSE(panel->isVisible());
    type("/treebar off");
    EXPECT_EQ(opt(OPT_TREEBAR_SHOWN), 0) << "off twice toggles once";
    EXPECT_EQ(type("/treebar sideways"), "");
    EXPECT_EQ(opt(OPT_TREEBAR_SHOWN), 0);
    EXPECT_NE(type("/treebar on").find("* Treebar gösterimi açık"), std::string::npos);
    EXPECT_TRUE(panel->isVisible());
}

// Wherever the treebar goes, the tree leaves free the strip along the edge
// that faces the windows, where the bar is pulled to another size; a move to
// the opposite side at the same size is no exception.
TEST_F(TreebarTest, TheTreeLeavesTheResizeEdgeFreeOnEverySide)
{
    ASSERT_TRUE(panel->isVisible());
    auto* tree = panel->findChild<QTreeWidget*>();
    ASSERT_TRUE(tree);
    // The strips the frame's layout gives it on each side of a 1000 by 700
    // area: across it is 168 high, at a side 200 wide, so that going to the
    // opposite side moves the bar without changing its size.
    const struct {
        int side;
        QRect strip;
    } steps[] = {
        {DOCK_BOTTOM, QRect(0, 532, 1000, 168)}, {DOCK_TOP, QRect(0, 0, 1000, 168)},
        {DOCK_RIGHT, QRect(800, 0, 200, 700)},   {DOCK_LEFT, QRect(0, 0, 200, 700)},
        {DOCK_TOP, QRect(0, 0, 1000, 168)},      {DOCK_BOTTOM, QRect(0, 532, 1000, 168)},
    };
    for (const auto& step : steps) {
        const int side = step.side;
        SCOPED_TRACE(side);
        ASSERT_TRUE(dock_set_bar_side(BAR_TREEBAR, side));
        panel->setGeometry(step.strip);
        pump();
        QRect edge;
        ASSERT_TRUE(dock_resize_edge_rect(BAR_TREEBAR, side, &edge));
        ASSERT_FALSE(edge.isEmpty());
        EXPECT_FALSE(tree->geometry().intersects(edge))
            << "tree " << tree->geometry().x() << "," << tree->geometry().y() << " " << tree->width() << "x"
            << tree->height() << " edge " << edge.x() << "," << edge.y() << " " << edge.width() << "x"
            << edge.height();
        QRect grip;
        if (dock_grip_rect(BAR_TREEBAR, side, &grip)) {
            EXPECT_FALSE(tree->geometry().intersects(grip));
        }
    }
}

// ---- The shared tree operations ----

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        owned = std::make_unique<QTreeWidget>();
        treeview_reset(&tree(), kTreeLines | kTreeButtons, 0);
    }
    QTreeWidget& tree() { return *owned; }
    std::unique_ptr<QTreeWidget> owned;
};

TEST_F(TreeViewTest, WalkingGoesDepthFirstThroughEveryItem)
{
    QTreeWidgetItem* one = add_item(&tree(), nullptr, "one", 1, 15000);
    add_item(&tree(), one, "x", 0, 1);
    QTreeWidgetItem* two = add_item(&tree(), nullptr, "two", 1, 15001);
    QTreeWidgetItem* deep = add_item(&tree(), two, "deep", 1, 15002);
    add_item(&tree(), deep, "y", 0, 2);
    add_item(&tree(), two, "z", 0, 3);
    add_item(&tree(), nullptr, "last", 0, 4);
    std::vector<std::string> order;
    EXPECT_TRUE(treeview_walk(&tree(), [&order](QTreeWidgetItem* i) {
        order.push_back(i->text(0).toStdString());
        return true;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"one", "x", "two", "deep", "y", "z", "last"}));
    // A walk stops at the first item its visitor refuses, deep down too.
    order.clear();
    EXPECT_FALSE(treeview_walk(&tree(), [&order](QTreeWidgetItem* i) {
        order.push_back(i->text(0).toStdString());
        return i->text(0) != "y";
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"one", "x", "two", "deep", "y"}));
    // The n-th item in that order is the one selected.
    EXPECT_EQ(treeview_select_item(&tree(), nullptr, 5)->text(0), "y");
    EXPECT_EQ(treeview_select_item(&tree(), nullptr, 8), nullptr) << "past the last item";
    QTreeWidget empty;
    int visited = 0;
    EXPECT_TRUE(treeview_walk(&empty, [&visited](QTreeWidgetItem*) { return ++visited > 0; }));
    EXPECT_EQ(visited, 0);
}
// Selecting one item (by itself or by its place in walking order) leaves
// it the only one selected wherever the others were: under a folder of many
// siblings, deep down, last in the tree. A Shift click selects a range that
// crosses levels.
TEST_F(TreeViewTest, SelectingClearsEveryOtherSelectionAtEveryDepth)
{
    std::map<std::string, QTreeWidgetItem*> items;
    auto add = [&](QTreeWidgetItem* parent, const std::string& text, int folder) {
        QTreeWidgetItem* item = add_item(&tree(), parent, text, folder, static_cast<int>(items.size()) + 1);
        items[text] = item;
        return item;
    };
    QTreeWidgetItem* many = add(nullptr, "many", 1);
    for (int i = 0; i < 40; ++i)
        add(many, "m" + std::to_string(i), 0);
    QTreeWidgetItem* deep = add(add(nullptr, "b", 1), "deep", 1);
    add(deep, "y", 0);
    add(nullptr, "last", 0);
    const int count = static_cast<int>(items.size());  // 45, in walking order as listed above

    struct Case {
        std::vector<std::string> before;  // selected beforehand
        const char* pick;                 // by the item...
        int nth;                          // ...or (when > 0) by its place
        const char* expected;             // the one selected after; null: none picked
    } cases[] = {
        {{"m39", "y", "last"}, "m0", 0, "m0"},
        {{"m0", "m20", "m39"}, "y", 0, "y"},
        {{"many", "deep"}, "last", 0, "last"},
        {{"m39"}, "m39", 0, "m39"},          // already selected, picked again
        {{"y", "m5"}, nullptr, 1, "many"},   // the first in walking order
        {{"y"}, nullptr, 41, "m39"},         // the last of the many siblings
        {{"m1"}, nullptr, count, "last"},    // the last item of the tree
        {{"m1"}, nullptr, count + 1, nullptr},  // past it: nothing changes
    };
    for (const Case& c : cases) {
        for (auto& [name, item] : items)
            treeview_set_param(item, treeview_make_param(treeview_param_id(treeview_param(item)),
                                                         treeview_param_folder(treeview_param(item))));
        for (const std::string& name : c.before)
            treeview_set_param(items[name], treeview_param(items[name]) | 0x0100u);
        QTreeWidgetItem* got = treeview_select_item(&tree(), c.pick ? items[c.pick] : nullptr, c.nth);
        std::vector<std::string> selected;
        for (QTreeWidgetItem* i : selected_items(&tree()))
            selected.push_back(i->text(0).toStdString());
        if (!c.expected) {
            EXPECT_EQ(got, nullptr) << c.nth;
            EXPECT_EQ(selected, c.before) << "nothing cleared when nothing is picked";
            continue;
        }
        ASSERT_NE(got, nullptr) << c.expected;
        EXPECT_EQ(got->text(0).toStdString(), c.expected);
        EXPECT_EQ(selected, std::vector<std::string>{c.expected}) << "picked " << c.expected;
        EXPECT_EQ(tree().currentItem(), got);
    }

    // A Shift click from one of the many siblings to the deep item selects
    // every item between them in walking order, and nothing outside.
    treeview_on_click(&tree(), items["m38"], 0, 0);
    treeview_on_click(&tree(), items["y"], 0, 1);
    std::vector<std::string> range;
    for (QTreeWidgetItem* i : selected_items(&tree()))
        range.push_back(i->text(0).toStdString());
    EXPECT_EQ(range, (std::vector<std::string>{"m38", "m39", "b", "deep", "y"}));
}

TEST_F(TreeViewTest, DeletingTheSelectedItemSelectsANeighbour)
{
    struct Case {
        int remove;          // index among the folder's leaves
        int leaves;
        const char* picked;  // text of the new selection
    } cases[] = {
        {0, 3, "l1"},  // the next sibling
        {2, 3, "l1"},  // the previous one when it was last
        {0, 1, "f"},   // the parent when it was alone
    };
    for (const Case& c : cases) {
        treeview_delete_item(&tree(), nullptr, 0);
        QTreeWidgetItem* folder = add_item(&tree(), nullptr, "f", 1, 15000);
        for (int i = 0; i < c.leaves; ++i)
            add_item(&tree(), folder, "l" + std::to_string(i), 0, i + 1);
        QTreeWidgetItem* gone = tree().topLevelItem(0)->child(c.remove);
        treeview_select_item(&tree(), gone, 0);
        treeview_delete_item(&tree(), gone, 1);
        const std::vector<QTreeWidgetItem*> picked = selected_items(&tree());
        ASSERT_EQ(picked.size(), 1u) << c.remove;
        EXPECT_EQ(picked[0]->text(0).toStdString(), c.picked) << c.remove;
    }
}

TEST_F(TreeViewTest, CtrlAndShiftClicksSelectSeveralItemsInAFreeTree)
{
    for (int i = 1; i <= 5; ++i)
        add_item(&tree(), nullptr, "i" + std::to_string(i), 0, i);
    auto item = [&](int n) { return tree().topLevelItem(n - 1); };
    treeview_on_click(&tree(), item(2), 0, 0);
    EXPECT_EQ(selected_items(&tree()).size(), 1u);
    treeview_on_click(&tree(), item(4), 1, 0);
    EXPECT_EQ(selected_items(&tree()).size(), 2u) << "Ctrl adds";
    treeview_on_click(&tree(), item(4), 1, 0);
    EXPECT_EQ(selected_items(&tree()).size(), 1u) << "Ctrl again takes it away";
    treeview_on_click(&tree(), item(5), 0, 1);
    EXPECT_EQ(selected_items(&tree()).size(), 2u) << "Shift selects from the anchor (i4) to i5";
    EXPECT_TRUE(treeview_param_selected(treeview_param(item(4))));
    EXPECT_FALSE(treeview_param_selected(treeview_param(item(2)))) << "and clears the rest";
    treeview_on_click(&tree(), item(1), 0, 0);
    EXPECT_EQ(selected_items(&tree()).size(), 1u) << "a plain click selects one";

    // In the treebar's kind every click selects one item.
    tree().setProperty("treeKind", 1);
    treeview_on_click(&tree(), item(3), 1, 0);
    EXPECT_EQ(selected_items(&tree()).size(), 1u);
    EXPECT_EQ(selected_items(&tree())[0], item(3));
}

TEST_F(TreeViewTest, SpaceKeyIsSwallowedAndReachesTheOwnerOnlyAfterwards)
{
    std::vector<std::pair<std::string, int>> heard;
    treeview_install(&tree(), [&](QTreeWidgetItem* item, int note, int key) {
        if (note == kTreeNoteKey)
            heard.emplace_back(item ? item->text(0).toStdString() : "", key);
    });
    add_item(&tree(), nullptr, "i1", 0, 1);
    treeview_select_item(&tree(), tree().topLevelItem(0), 0);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(QApplication::sendEvent(&tree(), &space) || space.isAccepted());
    EXPECT_TRUE(heard.empty()) << "posted, not heard inside the control's handling";
    BarTest::pump();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "i1");
    EXPECT_EQ(heard[0].second, Qt::Key_Space);
}

}  // namespace

namespace {

TEST_F(TreebarTest, BarPopupChoicesChangeTheTreeAndAreSaved)
{
    join("#a");
    struct Case {
        int command;
        const char* outline;
    } cases[] = {
        {7050, "irc.test me\n  Channel\n    #a\n"},   // counts off
        {7051, "irc.test me\n  #a\n"},               // folders off
        {7051, "irc.test me\n  Channel\n    #a\n"},   // folders on again
        {7050, "irc.test me\n  Channel: 1\n    #a\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bar_popup_command(BAR_TREEBAR, c.command), 1);
        EXPECT_EQ(outline(tree), c.outline) << c.command;
    }
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7053), 1);
    EXPECT_EQ(opt(OPT_N8_7), 1);
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7060), 1);
    EXPECT_EQ(opt(OPT_N8_23), 0);
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7062), 1);
    EXPECT_EQ(opt(OPT_N8_24), 1);
    EXPECT_NE(slurp(settings.path() + "kest.ini").find("n8="), std::string::npos);
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7999), 0);

    QMenu* menu = bar_popup_build(BAR_TREEBAR, tree);
    ASSERT_TRUE(menu);
    bool together_ticked = false;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (a->data().toInt() == 7053)
                together_ticked = a->isChecked();
        }
    };
    walk(menu);
    EXPECT_TRUE(together_ticked) << "the grouping in use is ticked";
    delete menu;
}

}  // namespace

// The treebar's background picture shows behind the tree's items, in the
// empty room below them too, and goes again when it is removed; scrolling
// the tree leaves the picture where the bar shows it.
TEST_F(TreebarTest, BackgroundPictureShowsBehindTheTree)
{
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    panel->resize(160, 300);
    pump();
    const std::string file = settings.path() + "/ağaç.png";
    ASSERT_TRUE(picture_files::write_png(file, picture_files::png_solid(4, 4, qRgb(255, 0, 0), false)));
    const QColor base = tree->palette().color(QPalette::Base);
    ASSERT_NE(base, QColor(255, 0, 0));
    const int x = 4;
    const int y = tree->viewport()->height() - 4;
    ASSERT_GT(y, tree->visualItemRect(tree_item_of(a)).bottom()) << "room below the last item";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(bar_bg_set(kBarBgTreebar, file, 0), 1);
        pump();
        QImage shot = tree->viewport()->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(x, y)), QColor(255, 0, 0)) << "the picture behind the empty rows";
        const int right = tree->viewport()->width() - 3;
        const int first = tree->visualItemRect(tree->topLevelItem(0)).center().y();
        EXPECT_EQ(QColor(shot.pixel(right, first)), QColor(255, 0, 0)) << "the picture beside the first item";
        // Behind an item's text the picture too, not a box of the tree's colour.
        const QRect item = tree->visualItemRect(tree->topLevelItem(0));
        ASSERT_NE(tree->topLevelItem(0), tree_item_of(a)) << "the first item is not the selected one";
        int boxed = 0;
        for (int px = item.left() + 20; px < item.right(); ++px)
            boxed += QColor(shot.pixel(px, item.top())) == base ? 1 : 0;
        EXPECT_EQ(boxed, 0) << "pixels of the tree's colour above the first item's text";
        bar_bg_clear(kBarBgTreebar, 1);
        pump();
        shot = tree->viewport()->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(x, y)), base) << "the tree's own colour once removed";
    }
}
