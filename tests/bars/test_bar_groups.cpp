// Which windows the two bars show: a collapsed connection group on the
// switchbar keeps its queries behind the status button, /window -w chooses
// the bar a custom window stands on, and the treebar's Notify folder.
#define KEST_TEST_WIDGETS
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/mdi_arrange.h"
#include "app/window_ops.h"
#include "model/window_record.h"
#include "bar_fixture.h"
#include "display/bar_windows.h"
#include "app/popup_menus.h"
#include "bars/bar_popups.h"
#include "bars/switchbar.h"
#include "bars/tree_view.h"
#include "bars/treebar.h"
#include "core/options.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/lists/notify_list.h"
#include "display/mouse_clicks.h"

namespace {

using BarGroupsTest = BarTest;

// The switchbar's buttons in bar order: their labels.
std::vector<std::string> button_labels()
{
    switchbar_layout();
    std::vector<std::pair<int, std::string>> placed;
    for (WindowRecord* r = win_list; r; r = r->next) {
        SwitchbarButton* b = switchbar_button_of(r);
        if (b && b->place > 0)
            placed.emplace_back(b->place, switchbar_button_label(r));
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> out;
    for (auto& p : placed)
        out.push_back(p.second);
    return out;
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

TEST_F(BarGroupsTest, ACollapsedGroupKeepsItsQueriesBehindTheStatusButton)
{
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    win_activate(status->hwnd.get(), 0);
    pump();
    click_button(status, Qt::AltModifier);
    ASSERT_EQ(status->status_expanded, 0);

    // A query that opens while the group is collapsed gets no button, nor
    // does a second one; the status button alone stands for them.
    feed(":peer!u@h PRIVMSG me :hi");
    feed(":other!u@h PRIVMSG me :hello");
    WindowRecord* peer = win_find_by_name("peer", conn);
    WindowRecord* other = win_find_by_name("other", conn);
    ASSERT_TRUE(peer && other);
    ASSERT_EQ(peer->type, kWinQuery);
    EXPECT_EQ(switchbar_button_shown(peer), 0);
    EXPECT_EQ(switchbar_button_shown(other), 0);
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me"}));
    // More text to an open query changes nothing.
    feed(":peer!u@h PRIVMSG me :again");
    EXPECT_EQ(button_labels(), (std::vector<std::string>{"irc.test me"}));
    // The query's activity shows on the status button instead.
    EXPECT_EQ(switchbar_button_level(status), kActivityMessage);

    // A query of another connection, whose group is open, keeps its own.
    Connection* second = conn_new_with_status(conn_list);
    ASSERT_TRUE(second);
    WindowRecord* far = win_record_new(1);
    far->type = kWinQuery;
    far->subtype = kQueryPrivate;
    far->name = "far";
    far->conn = second;
    EXPECT_EQ(switchbar_button_shown(far), 1);

    // Opened again, the group shows every window of the connection.
    click_button(status, Qt::AltModifier);
    EXPECT_EQ(status->status_expanded, 1);
    EXPECT_EQ(switchbar_button_shown(peer), 1);
    const auto labels = button_labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "peer"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "other"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "#a"), labels.end());
}

TEST_F(BarGroupsTest, InACollapsedGroupOnlyWindowsOfTheListedKindsLoseTheirButtons)
{
    switchbar_toggle_group(status);
    ASSERT_EQ(status->status_expanded, 0);
    struct Case {
        int type;
        int subtype;
        int shown;
    } cases[] = {
        {kWinChannel, 0, 0},
        {kWinQuery, kQueryPrivate, 0},
        {kWinQuery, kQueryMessages, 0},
        {kWinQuery, kQueryDccChat, 0},
        {kWinTransfer, 1, 0},
        {kWinChanList, 0, 0},
        {kWinLinks, 0, 0},
        {kWinCustom, 0, 0},
        // The windows that stand apart from connections keep theirs.
        {kWinFinger, 0, 1},
        {kWinUrls, 0, 1},
        {kWinNotify, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
        WindowRecord* r = win_record_new(1);
        ASSERT_TRUE(r);
        r->type = c.type;
        r->subtype = c.subtype;
        r->name = c.type == kWinCustom ? "@w" : "x y";
        r->conn = conn;
        EXPECT_EQ(switchbar_button_shown(r), c.shown);
        win_record_free(r);
    }
}

TEST_F(BarGroupsTest, TheFingerUrlAndNotifyWindowsPassTheirLevelToTheirCollapsedStatusButton)
{
    switchbar_toggle_group(status);
    ASSERT_EQ(status->status_expanded, 0);
    Connection* second = conn_new_with_status(conn_list);
    ASSERT_TRUE(second);
    WindowRecord* second_status = win_find_by_type(kWinStatus, second);
    ASSERT_TRUE(second_status);
    switchbar_toggle_group(second_status);
    ASSERT_EQ(second_status->status_expanded, 0);
    status->activity = 0;
    second_status->activity = 0;
    for (int type : {kWinFinger, kWinUrls, kWinNotify}) {
        for (int level : {kActivityMessage, kActivityHighlight}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(level));
            WindowRecord* r = win_record_new(1);
            ASSERT_TRUE(r);
            r->type = type;
            r->name = "x";
            r->conn = conn;
            r->activity = level;
            // The window keeps its own button and still colours the
            // button its connection's windows are folded behind...
            EXPECT_EQ(switchbar_button_shown(r), 1);
            EXPECT_EQ(switchbar_button_level(status), level);
            // ...but not the other connection's.
            EXPECT_EQ(switchbar_button_level(second_status), 0);
            // Read once more, nothing piles up.
            EXPECT_EQ(switchbar_button_level(status), level);
            win_record_free(r);
            EXPECT_EQ(switchbar_button_level(status), 0);
        }
    }
    // They never join the group popup, which lists the folded windows only.
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    WindowRecord* urls = win_record_new(1);
    ASSERT_TRUE(urls);
    urls->type = kWinUrls;
    urls->name = "x";
    urls->conn = conn;
    QWidget* popup = switchbar_group_popup(status);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->actions().size(), 1);
    delete popup;
    win_record_free(urls);
}

TEST_F(BarGroupsTest, WindowSwitchWChoosesTheBarsACustomWindowStandsOn)
{
    type("/window @x");
    WindowRecord* x = win_find_by_name("@x", nullptr);
    ASSERT_TRUE(x);
    auto on_switchbar = [&] {
        const auto labels = button_labels();
        return std::find(labels.begin(), labels.end(), "@x") != labels.end();
    };
    auto on_treebar = [&] { return outline(tree).find("    @x\n") != std::string::npos; };
    EXPECT_TRUE(on_switchbar());
    EXPECT_TRUE(on_treebar()) << outline(tree);

    struct Case {
        const char* typed;
        bool switchbar;
        bool treebar;
    } cases[] = {
        {"/window -w1 @x", true, false},   // the switchbar only
        {"/window -w1 @x", true, false},   // the same again
        {"/window -w2 @x", false, true},   // the treebar only
        {"/window -w2 @x", false, true},
        {"/window -w0 @x", false, false},  // neither
        {"/window -w3 @x", true, true},    // both
        {"/window -w2 @x", false, true},
        {"/window -w1 @x", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(on_switchbar(), c.switchbar);
        EXPECT_EQ(on_treebar(), c.treebar) << outline(tree);
        EXPECT_EQ((tree_item_of(x) != nullptr), c.treebar);
    }
    // A window that leaves the treebar takes its folder with it.
    type("/window -w1 @x");
    EXPECT_EQ(outline(tree).find("Window"), std::string::npos) << outline(tree);
}

TEST_F(BarGroupsTest, ACustomWindowThatHidesItsAtSignIsLabelledWithoutIt)
{
    type("/window @x");
    type("/window @xy");
    WindowRecord* x = win_find_by_name("@x", nullptr);
    WindowRecord* xy = win_find_by_name("@xy", nullptr);
    ASSERT_TRUE(x && xy);
    auto tree_text = [&](WindowRecord* rec) {
        QTreeWidgetItem* item = tree_item_of(rec);
        return item ? item->text(0).toStdString() : std::string("(none)");
    };
    struct Case {
        const char* typed;
        const char* x_label;
        const char* xy_label;
    } cases[] = {
        {"/window -k @x", "x", "@xy"},     // only the named window
        {"/window -k @x", "x", "@xy"},     // the same again
        {"/window -k0 @xy", "x", "xy"},
        {"/window -k1 @x", "@x", "xy"},    // shown again
        {"/window -k1 @xy", "@x", "@xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_STREQ(switchbar_button_label(x), c.x_label);
        EXPECT_STREQ(switchbar_button_label(xy), c.xy_label);
        EXPECT_EQ(tree_text(x), c.x_label) << outline(tree);
        EXPECT_EQ(tree_text(xy), c.xy_label) << outline(tree);
    }
}

TEST_F(BarGroupsTest, TheNotifyFolderListsEntriesWithoutACount)
{
    join("#a");
    type("/notify bob");
    type("/notify carol");
    type("/notify dave");
    feed(":irc.test 303 me :bob dave");
    // Counts are on: the window folders carry theirs, the notify folder none.
    ASSERT_EQ(opt(OPT_N8_4), 1);
    treebar_refresh(nullptr, 0);
    const std::string online = outline(tree);
    EXPECT_NE(online.find("  Channel: 1\n"), std::string::npos) << online;
    EXPECT_NE(online.find("  Notify\n"), std::string::npos) << online;
    EXPECT_EQ(online.find("Notify:"), std::string::npos) << online;
    EXPECT_NE(online.find("bob"), std::string::npos) << online;
    EXPECT_EQ(online.find("carol"), std::string::npos) << "online entries only: " << online;

    // All entries: still no count, and asked again the same.
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7058), 1);
    for (int round = 0; round < 2; ++round) {
        treebar_refresh(nullptr, 0);
        const std::string all = outline(tree);
        EXPECT_NE(all.find("carol"), std::string::npos) << all;
        EXPECT_NE(all.find("  Notify\n"), std::string::npos) << all;
        EXPECT_EQ(all.find("Notify:"), std::string::npos) << all;
    }
    // Without counts nothing changes for it.
    EXPECT_EQ(bar_popup_command(BAR_TREEBAR, 7050), 1);
    EXPECT_NE(outline(tree).find("  Notify\n"), std::string::npos) << outline(tree);
    EXPECT_NE(outline(tree).find("  Channel\n"), std::string::npos) << outline(tree);

    // A server no longer connected has no notify folder, whatever its list.
    type("/disconnect");
    pump();
    ASSERT_EQ(conn_is_connected(conn), 0);
    treebar_refresh(nullptr, 0);
    EXPECT_EQ(outline(tree).find("Notify"), std::string::npos) << outline(tree);
    EXPECT_NE(outline(tree).find("  Channel\n    #a\n"), std::string::npos) << "the node keeps its windows: " << outline(tree);
}

// Each notify entry shows an icon beside its text that tells whether the
// nick is on line, and the icon follows the entry when it comes on line.
TEST_F(BarGroupsTest, NotifyEntriesShowAnIconByTheirState)
{
    type("/notify bob");
    type("/notify carol");
    feed(":irc.test 303 me :bob");
    ASSERT_EQ(bar_popup_command(BAR_TREEBAR, 7058), 1);  // all entries
    tree->resize(300, 400);
    const auto entry = [&](const char* nick) -> QTreeWidgetItem* {
        const auto found = tree->findItems(QString::fromLatin1(nick), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    // How many pixels of the icon place differ from the row's background.
    const auto icon_pixels = [&](QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        const QRect r = tree->visualItemRect(item);
        const QImage shot = tree->viewport()->grab().toImage();
        const QRgb bg = shot.pixel(tree->viewport()->width() - 3, r.center().y());
        int differ = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.left() + 17; ++x)
                if (shot.valid(x, y) && shot.pixel(x, y) != bg)
                    ++differ;
        return differ;
    };
    struct Case {
        const char* what;
        const char* answer;  // the nicks on line
        int bob, carol;      // icon numbers afterwards
    };
    const Case cases[] = {
        {"bob on line, carol not", ":irc.test 303 me :bob", 23, 25},
        {"both on line", ":irc.test 303 me :bob carol", 23, 23},
        {"the same answer again", ":irc.test 303 me :bob carol", 23, 23},
        {"bob left", ":irc.test 303 me :carol", 25, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notify_poll(1, conn);
        feed(c.answer);
        treebar_refresh(nullptr, 0);
        pump();
        QTreeWidgetItem* bob = entry("bob");
        QTreeWidgetItem* carol = entry("carol");
        ASSERT_TRUE(bob && carol) << outline(tree);
        EXPECT_EQ(bob->data(0, kTreeRoleIconNumber).toInt(), c.bob);
        EXPECT_EQ(carol->data(0, kTreeRoleIconNumber).toInt(), c.carol);
        EXPECT_GT(icon_pixels(bob), 0) << "bob's icon is drawn";
        EXPECT_GT(icon_pixels(carol), 0) << "carol's icon is drawn";
    }
    // A folder or a window item carries no entry icon.
    const auto folders = tree->findItems("Notify", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_FALSE(folders.first()->data(0, kTreeRoleIconNumber).isValid());
}

// Each server's later poll answers show in its own Notify folder by
// themselves, without anything else redrawing the tree: an entry that comes
// on line on one server appears under that server only, and one that leaves
// goes; an answer that changes nothing leaves the folders as they were.
TEST_F(BarGroupsTest, TheNotifyFolderFollowsEachServersPollAnswers)
{
    Connection* other = add_connection("irc.other");
    ASSERT_TRUE(other);
    TestWire other_wire;
    ASSERT_TRUE(other_wire.ok());
    other_wire.attach(other);
    type("/notify bob");
    type("/notify carol");
    // Each server's first answer after its logon, with nobody on line.
    for (Connection* c : {conn, other}) {
        notify_poll(1, c);
        irc_dispatch_line(std::string(":") + c->server_name + " 303 me :", c);
    }
    pump();
    // The folder of one server as the tree shows it: its entries in order.
    const auto folder = [&](const char* server) {
        std::string out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            if (node->text(0).toStdString().rfind(server, 0) != 0)
                continue;
            for (int j = 0; j < node->childCount(); ++j) {
                QTreeWidgetItem* f = node->child(j);
                if (f->text(0) != "Notify")
                    continue;
                for (int k = 0; k < f->childCount(); ++k)
                    out += (out.empty() ? "" : " ") + f->child(k)->text(0).toStdString();
            }
        }
        return out;
    };
    struct Case {
        const char* what;
        bool on_other;
        const char* answer;  // the nicks on line
        const char* here;    // irc.test's folder afterwards
        const char* there;   // irc.other's folder afterwards
    };
    const Case cases[] = {
        {"bob on line here", false, "bob", "bob", ""},
        {"the same answer again", false, "bob", "bob", ""},
        {"carol on line there", true, "carol", "bob", "carol"},
        {"bob also there", true, "carol bob", "bob", "bob carol"},
        {"bob gone here", false, "", "", "bob carol"},
        {"everybody gone there", true, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection* to = c.on_other ? other : conn;
        notify_poll(1, to);
        irc_dispatch_line(std::string(":") + (c.on_other ? "irc.other" : "irc.test") + " 303 me :" + c.answer, to);
        pump();
        EXPECT_EQ(folder("irc.test"), c.here) << outline(tree);
        EXPECT_EQ(folder("irc.other"), c.there) << outline(tree);
    }
}

// The lines a window printed from the given count on.
std::string lines_from(WindowRecord* rec, int from)
{
    std::string out;
    int i = 0;
    for (const StringNode* n = rec->lines; n; n = n->next, ++i)
        if (i >= from && !n->text.empty())
            out += n->text + "\n";
    return out;
}

QTreeWidgetItem* tree_entry(QTreeWidget* tree, const char* text)
{
    const auto found = tree->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A double-click or Return on a notify entry runs the notify double-click
// command with the entry's nick, on the entry's own connection; a single
// click, a folder, or an empty command runs nothing.
TEST_F(BarGroupsTest, ANotifyEntryDoubleClickedOrEnteredRunsTheNotifyCommand)
{
    WindowRecord* a = join("#a");
    ASSERT_TRUE(a);
    type("/notify bob");
    feed(":irc.test 303 me :bob");
    // A second server whose channel is the active window: the command must
    // still run on the entry's connection.
    Connection* other = add_connection("irc.other");
    ASSERT_TRUE(other);
    WindowRecord* other_status = win_record_of(other->status_window.data());
    ASSERT_TRUE(other_status);
    const std::string saved = click_commands.notify;
    click_commands.notify = "/echo -s çift tık: $1";
    tree->resize(300, 400);

    struct Case {
        const char* what;
        WindowRecord* active;
        std::function<void(QTreeWidgetItem*)> act;
        const char* target;  // the item acted on
        bool runs;
    };
    // A real double-click: the first press and release, then the second.
    const auto dclick = [&](QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    const auto enter = [&](QTreeWidgetItem* item) {
        tree->setFocus();
        pump();
        treeview_select_item(tree, item, 0);
        tree->setCurrentItem(item);
        QTest::keyClick(tree, Qt::Key_Return);
    };
    const auto click = [&](QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
    };
    const std::vector<Case> cases = {
        {"double-click, own channel active", a, dclick, "bob", true},
        {"double-click, other server active", other_status, dclick, "bob", true},
        {"double-click repeated", other_status, dclick, "bob", true},
        {"Return on the entry", a, enter, "bob", true},
        {"a single click", a, click, "bob", false},
        {"double-click on the notify folder", a, dclick, "Notify", false},
        {"double-click again, own channel active", a, dclick, "bob", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win_activate(c.active->hwnd.get(), 0);
        pump();
        treebar_refresh(nullptr, 0);
        pump();
        QTreeWidgetItem* item = tree_entry(tree, c.target);
        ASSERT_TRUE(item) << outline(tree);
        const int mine = strlist_count(status->lines);
        const int theirs = strlist_count(other_status->lines);
        c.act(item);
        pump();
        const std::string got = lines_from(status, mine);
        EXPECT_EQ(got.find("çift tık: bob") != std::string::npos, c.runs) << got << outline(tree);
        EXPECT_EQ(lines_from(other_status, theirs).find("çift tık"), std::string::npos)
            << "never on the other server";
    }

    // No command set: the double-click does nothing at all.
    click_commands.notify.clear();
    const int mine = strlist_count(status->lines);
    dclick(tree_entry(tree, "bob"));
    pump();
    EXPECT_EQ(lines_from(status, mine).find("bob"), std::string::npos);
    click_commands.notify = saved;
}

// The right button on the notify folder gives its own two items, not the
// window folders' minimise all and close all.
TEST_F(BarGroupsTest, TheNotifyFolderMenuReloadsOrOpensTheSettings)
{
    join("#a");
    type("/notify bob");
    feed(":irc.test 303 me :bob");
    treebar_refresh(nullptr, 0);
    tree->resize(300, 400);
    const auto menu_texts = [&](const char* text) {
        QTreeWidgetItem* item = tree_entry(tree, text);
        EXPECT_TRUE(item) << outline(tree);
        if (!item)
            return std::vector<std::string>{};
        tree->scrollToItem(item);
        emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
        pump();
        std::vector<std::string> out;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* act : menu->actions())
                out.push_back(act->text().toStdString());
            menu->close();
            pump();
        }
        return out;
    };
    EXPECT_EQ(menu_texts("Notify"), (std::vector<std::string>{"&Yükle", "&Ayarlar"}));
    // A window folder keeps its own.
    const std::vector<std::string> channel = menu_texts("Channel: 1");
    ASSERT_EQ(channel.size(), 2u);
    EXPECT_NE(channel[0], "&Yükle");

    // Its first item asks the server again about the list.
    const std::size_t sent = wire.all().size();
    QTreeWidgetItem* folder = tree_entry(tree, "Notify");
    ASSERT_TRUE(folder);
    emit tree->customContextMenuRequested(tree->visualItemRect(folder).center());
    pump();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    menu->actions().first()->trigger();
    menu->close();
    pump();
    EXPECT_NE(wire.all().substr(sent).find("ISON"), std::string::npos) << wire.all().substr(sent);

    // An entry gives the script popup of the notify entries, on its nick.
    feed(":irc.test 303 me :bob");
    treebar_refresh(nullptr, 0);
    menu_popup_reset();
    QTreeWidgetItem* bob = tree_entry(tree, "bob");
    ASSERT_TRUE(bob) << outline(tree);
    emit tree->customContextMenuRequested(tree->visualItemRect(bob).center());
    pump();
    EXPECT_EQ(popup_context.context, "notify treebar");
    EXPECT_EQ(popup_context.saved.hotlink, "bob");
    if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* act : open->actions())
            EXPECT_NE(act->text().toStdString(), "&Yükle") << "not the folder's menu";
        open->close();
    }
    pump();
}

// The treebar's "minimise all" on a folder of windows goes as the windows'
// own minimise buttons do: every window of the folder goes down, and when
// the window in use was among them the window left in view (here the status
// window) comes up with the keys, instead of the program left with no active
// window and the typing lost. A window of another folder stays as it was.
TEST_F(BarGroupsTest, MinimisingAFolderBringsUpTheWindowLeftInView)
{
    WindowRecord* a = join("#a");
    WindowRecord* b = join("#b");
    WindowRecord* c = join("#c");
    type("/window @kendi");
    WindowRecord* own = win_find_by_name("@kendi", conn);
    ASSERT_TRUE(a && b && c && own);
    win_activate(status->hwnd.get(), 0);
    win_activate(b->hwnd.get(), 0);
    pump();
    ASSERT_EQ(win_active.get(), b->hwnd.get());
    treebar_refresh(nullptr, 0);
    tree->resize(300, 400);
    pump();
    for (int round = 0; round < 2; ++round) {   // and once more when all are down
        SCOPED_TRACE(round);
        QTreeWidgetItem* folder = tree_entry(tree, "Channel: 3");
        ASSERT_TRUE(folder) << outline(tree);
        tree->scrollToItem(folder);
        emit tree->customContextMenuRequested(tree->visualItemRect(folder).center());
        pump();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        menu->actions().first()->trigger();
        menu->close();
        pump();
        for (WindowRecord* r : {a, b, c})
            EXPECT_TRUE(win_is_minimised(r->hwnd.get())) << r->name;
        EXPECT_FALSE(win_is_minimised(own->hwnd.get())) << "another folder's window stays";
        QWidget* active = win_active.get();
        ASSERT_TRUE(active);
        EXPECT_FALSE(win_is_minimised(active));
        EXPECT_TRUE(active == status->hwnd.get() || active == own->hwnd.get());
    }
}

}  // namespace
