// The Links List window: LINKS replies from the server laid out as a tree in
// the connection's window, and a double-click on a line connecting to that
// server without evaluating or splitting the name the server gave.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_widgets.h"
#include "model/connection.h"
#include "app/links_window.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "app/frame_proc.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "model/colors.h"
#include "display/editbox.h"
#include "identifiers/network_identifiers.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connect.h"
#include "irc/link/send_queue.h"
#include "irc/services/links.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"

namespace {

namespace fs = std::filesystem;

// Builds a StringNode list by appending each entry in the order given, starting from an empty
// list, with 0 as the third argument; an empty set of entries leaves the list null.
StringNode* entries(std::initializer_list<const char*> newest_first)
{
    StringNode* list = nullptr;
    for (const char* e : newest_first)
        list = strlist_append(list, std::string_view(e), 0);
    return list;
}

TEST(LinksLayout, ATreeByUplinkWithDepthColoursAndOrphansAtTheTop)
{
    // a.test names itself as uplink, so it is the root; b.test hangs under a.test and c.test under
    // b.test. The uplink of orphan.test is never listed, so it lands at depth 0. "nocomma" yields
    // no line, and "bare.test,a.test" has no third field, so its line is the name alone.
    StringNode* list = entries({"c.test,b.test,2 Leaf C", "orphan.test,gone.test,5 Lost", "b.test,a.test,1 Hub B",
                                "a.test,a.test,0 Root A", "*.masked,a.test,1", "bare.test,a.test", "nocomma"});
    std::vector<LinkLine> lines = links_layout(list);
    // links_layout takes ownership of the whole list and nulls the caller's pointer, so the test
    // has nothing left to free.
    EXPECT_EQ(list, nullptr) << "every entry is taken";
    std::vector<std::string> texts;
    std::vector<std::uint32_t> colours;
    for (const LinkLine& l : lines) {
        texts.push_back(l.text);
        colours.push_back(l.colour);
    }
    const std::vector<std::string> want = {"a.test (0) Root A", "\tb.test (1) Hub B", "\t\tc.test (2) Leaf C",
                                           "\t*.masked (1)", "\tbare.test", "orphan.test (5) Lost"};
    EXPECT_EQ(texts, want);
    // The colour follows depth: 0 gives normal text, 1 gives info, and 2 gives info2, as the
    // orphan at depth 0 shows.
    const std::vector<std::uint32_t> want_colours = {kColorNormalText, kColorInfoText, kColorInfo2Text,
                                                     kColorInfoText, kColorInfoText, kColorNormalText};
    EXPECT_EQ(colours, want_colours);
}

// A reply without hop count or info leaves the entry's third field empty:
// the line is the server alone, not the server and an empty "()"; a hop
// count of its own, with or without info, is shown as before.
TEST(LinksLayout, AnEmptyThirdFieldShowsTheServerAlone)
{
    // Each entry is laid out alone, so it is its own root at depth 0 and its line carries no
    // leading tab.
    const struct {
        const char* entry;
        const char* line;
    } cases[] = {
        {"lone.test,lone.test,", "lone.test"},
        {"lone.test,,", "lone.test"},
        {"lone.test,lone.test,0", "lone.test (0)"},
        {"lone.test,lone.test,0 Çay evi", "lone.test (0) Çay evi"},
        {"lone.test,lone.test", "lone.test"},
    };
    // An empty uplink ("lone.test,,") still gives exactly one line, and a third field of "0" alone
    // keeps its "(0)".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        StringNode* list = entries({c.entry});
        std::vector<LinkLine> lines = links_layout(list);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
    }
    // Under a hub the line keeps its depth.
    StringNode* list = entries({"leaf.test,hub.test,", "hub.test,hub.test,0 Hub"});
    std::vector<LinkLine> lines = links_layout(list);
    ASSERT_EQ(lines.size(), 2u);
    // One leading tab per depth level: the leaf sits under the hub at depth 1.
    EXPECT_EQ(lines[1].text, "\tleaf.test");
}

// A hostile chain of servers, each the uplink of the next, stays bounded.
TEST(LinksLayout, ADeepChainIsBoundedInDepth)
{
    // Each server s1 to s499 names s(i-1) as its uplink, and s0 is its own root, so an unbounded
    // layout would nest 499 levels deep.
    StringNode* list = nullptr;
    for (int i = 1; i < 500; ++i)
        list = strlist_append(list, std::string_view("s" + std::to_string(i) + ".test,s" + std::to_string(i - 1) + ".test,1 x"), 0);
    list = strlist_append(list, std::string_view("s0.test,s0.test,0 root"), 0);
    std::vector<LinkLine> lines = links_layout(list);
    // No line is dropped by the cap: all 500 still appear, only their depth is limited.
    EXPECT_EQ(lines.size(), 500u);
    for (const LinkLine& l : lines)
        EXPECT_LT(l.depth, kLinksMaxDepth);
}

// Leading tabs are stripped before parsing. Shift adds "-m". A "*" name with no bracketed address
// gives no command and reports masked. A bracketed dotted number replaces the name, while
// "[name.only]" falls back to the name.
TEST(LinksLines, DoubleClickCommandsAndFields)
{
    struct Case {
        const char* line;
        bool shift;
        const char* command;
        bool masked;
    };
    const Case cases[] = {
        {"\t\tirc.b.test (1) Hub B", false, "/!.server irc.b.test", false},
        {"\tirc.b.test (1) Hub B", true, "/!.server -m irc.b.test", false},
        {"\t*.masked.test (1) Hidden", false, "", true},
        {"\t*.masked.test (1) [10.0.0.5] Hidden", false, "/!.server 10.0.0.5", false},
        {"irc.c.test (2) [10.0.0.6] Info", false, "/!.server 10.0.0.6", false},
        {"irc.c.test (2) [name.only] Info", false, "/!.server irc.c.test", false},
        {"\t\t", false, "", false},
        {"", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Set to the opposite of the expected value, so each case proves the call writes the flag
        // rather than leaving it.
        bool masked = !c.masked;
        EXPECT_EQ(links_dblclick_command(c.line, c.shift, &masked), c.command);
        EXPECT_EQ(masked, c.masked);
    }
    // The fields $link reads from a line.
    struct Field {
        const char* line;
        const char* prop;
        const char* value;
    } const fields[] = {
        {"\t\tirc.c.test (2) [10.0.0.6] Some info", "", "irc.c.test"},
        {"\t\tirc.c.test (2) [10.0.0.6] Some info", "addr", "irc.c.test"},
        {"\t\tirc.c.test (2) [10.0.0.6] Some info", "ip", "10.0.0.6"},
        {"\t\tirc.c.test (2) [10.0.0.6] Some info", "level", "2"},
        {"\t\tirc.c.test (2) [10.0.0.6] Some info", "info", " Some info"},
        {"lonely", "", ""},
        {"a (x) [name.only]", "level", ""},
        {"a (x) [name.only]", "ip", ""},
        {"a (1) [10.0.0.6] x", "other", ""},
    };
    // "" and "addr" both give the server name, "ip" gives the bracket text, "level" gives the
    // number in parentheses, and "info" gives the rest, including its leading space. A non-numeric
    // level, a non-address bracket or an unknown property gives "".
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.line) + " ." + f.prop);
        // Starts as "stale" so an empty result proves the output is overwritten, not left alone.
        std::string out = "stale";
        link_line_part(f.line, f.prop, out);
        EXPECT_EQ(out, f.value);
    }
}

// Each test gets a fresh window state, ini and servers files in a per-process temp directory, and
// a test connection. Slot 5 of its stored identity holds the server a connect uses, which the
// tests read back.
class LinksWindow : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        window_test_reset();
        saved_ini = main_ini_path;
        saved_servers = main_settings.servers_file;
        app_install_subsystems();
        dir = fs::temp_directory_path() / ("kest-links-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        main_ini_path = (dir / "kest.ini").string();
        main_settings.servers_file = (dir / "servers.ini").string();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        conn->stored_identity[0] = "Kest User";
        conn->stored_identity[1] = "kuser@example.org";
        conn->stored_identity[2] = "kestme";
        conn->stored_identity[5] = "start.test";
        conn->stored_identity[9] = "6667";
        conn_identity_copy(0, conn);
    }
    // Connect timers are killed before the reset, because double-clicks and menu items in these
    // tests start connects.
    void TearDown() override
    {
        for (Connection* c = conn_list; c; c = c->next)
            conn_kill_connect_timer(c);
        main_ini_path = saved_ini;
        main_settings.servers_file = saved_servers;
        window_test_reset();
        fs::remove_all(dir);
    }
    // Feeds raw server lines through the dispatcher as if they came from the connection, so the
    // numeric handlers build the window.
    void links_reply(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            irc_dispatch_line(l, conn);
    }
    ListBox* box()
    {
        // Yields null when no Links window exists yet or it has no record, so callers can assert
        // on it.
        WindowRecord* rec = conn->links_window ? win_record_of(conn->links_window.data()) : nullptr;
        return rec ? rec->listbox.get() : nullptr;
    }
    void double_click(int row)
    {
        ListBox* b = box();
        // The window must be shown and exposed, or rowRect would not map to pixels that receive
        // the mouse events.
        b->window()->show();
        (void)QTest::qWaitForWindowExposed(b->window(), 2000);
        QRect r = b->rowRect(row);
        // A double-click is a press and release followed by the second press.
        QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, r.center());  // the button comes up
    }
    std::string saved_ini, saved_servers;
    fs::path dir;
    // Captures what the connection sends once attached; cleared before a step so only that step's
    // output is checked.
    TestWire wire;
    // The lines sent to the server so far.
    const std::vector<std::string>& sent() { return wire.lines(); }
    Connection* conn = nullptr;
};

TEST_F(LinksWindow, TheAnswerToLinksFillsTheWindowAndADoubleClickConnects)
{
    // Loads the colour table, so the expected RGB values below match what the window drew.
    color_items_init();  // the program's colours, one for each depth
    color_load();
    const std::vector<std::string> reply = {
        ":irc.test 364 kestme leaf.test hub.test :2 Leaf",
        ":irc.test 364 kestme hub.test root.test :1 Hub",
        ":irc.test 364 kestme root.test root.test :0 Root",
        ":irc.test 365 kestme * :End of LINKS list",
    };
    // The second round sends the same reply. A count of 3, not 6, shows the new answer replaces
    // the old lines in the same window.
    for (int round = 0; round < 2; ++round) {  // a second answer reuses the window
        SCOPED_TRACE(round);
        links_reply(reply);
        ASSERT_TRUE(conn->links_window) << "no Links List window";
        ListBox* b = box();
        ASSERT_TRUE(b);
        ASSERT_EQ(b->count(), 3);
        EXPECT_EQ(b->rowAside(0).toStdString(), "root.test (0) Root");
        EXPECT_EQ(b->rowAside(2).toStdString(), "\t\tleaf.test (2) Leaf");
        // The title carries the number of lines laid out.
        EXPECT_EQ(conn->links_window->windowTitle().toStdString(), "Link Listesi 3 server");
        // Each line is drawn in the colour of its depth.
        const std::uint32_t depth_items[] = {kColorNormalText, kColorInfoText, kColorInfo2Text};
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(b->rowColour(row).isValid());
            EXPECT_EQ(b->rowColour(row).rgba(), color_rgb_to_argb(color_rgb(depth_items[row])));
            // rowData keeps the colour item itself, not only its RGB value.
            EXPECT_EQ(b->rowData(row), depth_items[row]);
        }
        // Proves depths really look different, not merely equal to a default.
        EXPECT_NE(b->rowColour(0).rgba(), b->rowColour(1).rgba());
    }
    // Row 1 is hub.test, so its name becomes the server of the connection's identity.
    double_click(1);
    EXPECT_EQ(conn->stored_identity[5], "hub.test");
    // Called directly with line text: the leading tab is stripped, and the name alone is taken.
    links_dblclick_server("\thub2.test (1) x", conn->links_window.data(), false);
    EXPECT_EQ(conn->stored_identity[5], "hub2.test");
    // Enter on the caret line connects as a double-click on it does.
    ListBox* b = box();
    b->setCurrentRow(2);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(conn->stored_identity[5], "leaf.test");
}

// A server name with script text in it is taken as it is: nothing is
// evaluated and nothing after a "|" runs as a command of its own.
TEST_F(LinksWindow, AServerNameIsNeitherEvaluatedNorSplit)
{
    // The whole "evil$me|/quit" is one token of the 364 reply, so it becomes one server name.
    links_reply({":irc.test 364 kestme evil$me|/quit root.test :1 x",
                 ":irc.test 364 kestme root.test root.test :0 Root", ":irc.test 365 kestme * :End"});
    ASSERT_TRUE(box());
    ASSERT_EQ(box()->count(), 2);
    // Cleared so only what the double-click sends is checked.
    wire.clear();
    double_click(1);
    EXPECT_EQ(conn->stored_identity[5], "evil$me|/quit");
    // rfind at position 0 tests for a "QUIT" prefix, so any line that begins a quit fails the
    // test.
    for (const std::string& l : sent())
        EXPECT_EQ(l.rfind("QUIT", 0), std::string::npos) << l;
}

TEST_F(LinksWindow, AMaskedServerCannotBeConnectedTo)
{
    links_reply({":irc.test 364 kestme *.hidden.test root.test :1 Hidden",
                 ":irc.test 364 kestme root.test root.test :0 Root", ":irc.test 365 kestme * :End"});
    ASSERT_TRUE(box());
    // The masked line must leave the stored server as it was, and print a notice in the status
    // window instead.
    const std::string before = conn->stored_identity[5];
    double_click(1);
    EXPECT_EQ(conn->stored_identity[5], before);
    WindowRecord* status = win_record_of(conn->status_window);
    ASSERT_TRUE(status);
    bool said = false;
    for (const StringNode* n = status->lines; n; n = n->next)
        said = said || n->text.find("* Server Adresi Bulunamıyor") != std::string::npos;
    EXPECT_TRUE(said);
}

// The lines are the window's own text, which $link reads: a new answer
// replaces them, and none of them goes to the status window.
TEST_F(LinksWindow, TheLinesAreTheWindowsOwnTextForLink)
{
    const std::vector<std::string> reply = {
        ":irc.test 364 kestme leaf.test hub.test :2 Leaf",
        ":irc.test 364 kestme hub.test root.test :1 Hub",
        ":irc.test 364 kestme root.test root.test :0 Root",
        ":irc.test 365 kestme * :End of LINKS list",
    };
    // The reply's lines themselves never reach the status window, so any line holding "Root" there
    // means the layout was printed.
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status && status->editbox.get());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        links_reply(reply);
        // $link(0) is the line count, $link(2) the second line's server, and $link(3).level the
        // depth number of the third line. Expected: "links 3 hub.test 2".
        edit_set_text(status->editbox, "//echo -s links $link(0) $link(2) $link(3).level");
        editbox_submit(status, status->editbox.get(), kSubmitNormal | kSubmitAlways, 0);
        window_test_pump();
        std::vector<std::string> lines;
        for (const StringNode* n = status->lines; n; n = n->next)
            lines.push_back(n->text);
        ASSERT_FALSE(lines.empty());
        // Still 3 in round two: a new answer replaces the lines rather than adding to them.
        EXPECT_EQ(lines.back(), "links 3 hub.test 2");
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("Root"), std::string::npos) << "printed into the status window: " << l;
    }
}

// The window's right-click menu: the line under the pointer is selected and
// each item acts on it.
TEST_F(LinksWindow, TheRightClickMenuConnectsCopiesAsksAgainAndSaves)
{
    app_messages_set_frame(nullptr);
    frame_proc_install();
    const std::vector<std::string> reply = {
        ":irc.test 364 kestme leaf.test hub.test :2 Leaf",
        ":irc.test 364 kestme hub.test root.test :1 Hub",
        ":irc.test 364 kestme root.test root.test :0 Root",
        ":irc.test 365 kestme * :End of LINKS list",
    };
    links_reply(reply);
    ASSERT_TRUE(box());
    // Right-clicks a row, pumps events so the menu opens, and returns the active popup, or null if
    // none opened.
    auto rclick = [this](int row) -> QMenu* {
        ListBox* b = box();
        b->window()->show();
        (void)QTest::qWaitForWindowExposed(b->window(), 2000);
        QTest::mouseClick(b, Qt::RightButton, {}, b->rowRect(row).center());
        window_test_pump();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    // Clicks the item with exactly this caption. If none matches it records a failure and returns,
    // so the test goes on.
    auto choose = [](QMenu* menu, const std::string& caption) {
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == caption) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                window_test_pump();
                return;
            }
        ADD_FAILURE() << "no item " << caption;
    };

    QMenu* menu = rclick(1);
    ASSERT_TRUE(menu) << "no menu";
    // The popup context names the Links menu while it is open, and returns to none once an item is
    // chosen.
    EXPECT_EQ(popup_context.kind, kPopupLinks);
    std::vector<std::string> captions;
    for (QAction* a : menu->actions())
        captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Servera Bağlanılıyor", "Clipboard a Kopyala", "-",
                                                  "&Linkeleri Yükle", "-", "&Linkleri Kaydet..."}));
    // Seeded so the copy is seen to overwrite the clipboard with the line's server name.
    QApplication::clipboard()->setText("before");
    choose(menu, "Clipboard a Kopyala");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "hub.test");
    EXPECT_EQ(popup_context.kind, kPopupNone);

    menu = rclick(2);
    ASSERT_TRUE(menu);
    choose(menu, "Servera Bağlanılıyor");
    EXPECT_EQ(conn->stored_identity[5], "leaf.test");
    // Choosing the connect item started a connect; its timers are stopped before the next step.
    for (Connection* c = conn_list; c; c = c->next)
        conn_kill_connect_timer(c);

    // Saved under [links] of the file the user names, one key per line.
    const std::string file = dir.string() + "/saved-links.ini";
    // Answers the file dialog as soon as it shows.
    QString title, button;
    // Choosing the save item opens a modal dialog that blocks until answered. This timer polls
    // every 10 ms for the visible file dialog, notes its title and accept label, fills in the
    // name, and accepts.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&answer, &title, &button, file] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fd || !fd->isVisible())
            return;
        answer.stop();
        title = fd->windowTitle();
        button = fd->labelText(QFileDialog::Accept);
        if (auto* name = fd->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(QString::fromStdString(file));
        static_cast<QDialog*>(fd)->accept();
    });
    answer.start();
    menu = rclick(0);
    ASSERT_TRUE(menu);
    choose(menu, "&Linkleri Kaydet...");
    // Stops polling in case the dialog never showed.
    answer.stop();
    EXPECT_EQ(title, QString::fromUtf8("Farklı Kaydet"));
    EXPECT_EQ(button, QString::fromUtf8("&Kaydet")) << "a save names its button so";
    std::string value;
    // Keys n0, n1 and so on hold the lines in order, without their leading tabs; row 2 showed
    // "\t\tleaf.test" in the window. An empty n3 shows exactly three were written.
    ini_read("links", "n0", "", value, 1024, file);
    EXPECT_EQ(value, "root.test (0) Root");
    ini_read("links", "n2", "", value, 1024, file);
    EXPECT_EQ(value, "leaf.test (2) Leaf");
    ini_read("links", "n3", "", value, 1024, file);
    EXPECT_EQ(value, "");

    // Asked again: the list empties and LINKS goes to the server.
    conn->connected = 1;
    ASSERT_TRUE(wire.ok());
    wire.attach(conn);
    wire.clear();
    menu = rclick(0);
    ASSERT_TRUE(menu);
    choose(menu, "&Linkeleri Yükle");
    // The list empties at once, before any answer arrives.
    EXPECT_EQ(box()->count(), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"LINKS\n"});
    links_reply(reply);
    EXPECT_EQ(box()->count(), 3);
    // Undoes the faked connection state set above.
    conn->socket = -1;
    conn->connected = 0;
}

} // namespace
