// The perform dialog of the Connection options page and the networks
// dialog beside it, as a user reaches them: the options dialog opened, the
// Options page chosen, its Perform button clicked. What the dialog changes
// reaches the perform list, its file and the logon only with the options
// dialog's OK.
#include "options/staged_dialog_fixture.h"

#include <QTreeWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/numbered_texts.h"
#include "irc/numerics/logon.h"
#include "options/perform_dialog.h"
#include "support/test_locales.h"

namespace {

constexpr int kOptionsPage = 175;
constexpr int kPerformButton = 185;

class PerformDialog : public StagedDialogFixture {
protected:
    void SetUp() override
    {
        StagedDialogFixture::SetUp();
        saved_list = perform_list;
        perform_list.clear();
        opt_set(OPT_PERFORM_ENABLED, 1);
    }
    void TearDown() override
    {
        perform_list = saved_list;
        StagedDialogFixture::TearDown();
    }
    // Opens the perform dialog in a fresh options dialog, runs `act` in it
    // and ends the options dialog with `options_button`.
    void perform(const std::function<void(QDialog*)>& act, int options_button = 1)
    {
        run([&](QDialog* d) {
            open_small(d, kOptionsPage, kPerformButton, act);
            click(d, options_button);
        });
    }
    std::string file() { return slurp(settings.path() + "perform.ini"); }
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    // The commands that the logon would run for a connection on `network`.
    std::vector<std::string> logon_lines(const std::string& network)
    {
        Connection* c = conn_new(nullptr);
        c->network = network;
        c->server_name = "irc.test.example";
        std::vector<std::string> out;
        for (std::string e : perform_list)
            if (perform_entry_for_network(e, c))
                out.push_back(e);
        conn_free(c);
        return out;
    }
    std::vector<std::string> saved_list;
    const std::string all = text_load_string(1918);
    const std::string other = text_load_string(1919);
};

TEST_F(PerformDialog, TypedCommandsReachTheListTheFileAndTheLogonOnOk)
{
    perform([&](QDialog* sub) {
        ASSERT_EQ(combo_count(sub, 102), 2) << "the fixed entries only";
        EXPECT_EQ(combo_text(sub, 102, 0), all);
        EXPECT_EQ(combo_text(sub, 102, 1), other);
        EXPECT_EQ(dlg_combo_index(sub, 102), 0);
        // Blank lines are skipped, outer blanks trimmed, inner ones kept.
        type_lines(sub, 105, "/join #kest\n\n   \n  /msg ops  two  spaces  ");
        click(sub, 1);
    });
    EXPECT_EQ(sorted(perform_list), sorted({"All Networks,/join #kest", "All Networks,/msg ops  two  spaces"}));
    EXPECT_NE(file().find("All Networks,/join #kest"), std::string::npos) << file();
    EXPECT_EQ(file().find(all + ","), std::string::npos) << "the shown text must not be stored: " << file();
    EXPECT_EQ(logon_lines("AnyNet"), (std::vector<std::string>{"/join #kest", "/msg ops  two  spaces"}));

    // Opened again, the network's commands are back, one per line.
    perform([&](QDialog* sub) { EXPECT_EQ(edit_text(sub, 105), "/join #kest\n/msg ops  two  spaces"); }, 2);
}

// Tab in the commands box walks on to the buttons and types no tab into
// the commands; Return still starts the next command's line.
TEST_F(PerformDialog, TabLeavesTheCommandsBoxAndReturnStartsALine)
{
    perform(
        [&](QDialog* sub) {
            sub->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sub));
            auto* box = qobject_cast<QPlainTextEdit*>(dlg_item(sub, 105));
            ASSERT_TRUE(box);
            box->setFocus();
            QTest::keyClicks(box, "/join #a");
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, "/join #b");
            QTest::keyClick(box, Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), box);
            EXPECT_EQ(box->toPlainText(), "/join #a\n/join #b");
        },
        2);
}

// Commands the perform file holds in the old Turkish code page stay byte
// for byte when the dialog is closed with OK without touching them.
TEST_F(PerformDialog, OkKeepsCommandsLeftAloneByteForByte)
{
    const std::string entry = "All Networks,/join #\xFE\xF0k";
    perform_list = {entry};
    perform([&](QDialog* sub) { click(sub, 1); });
    EXPECT_EQ(perform_list, (std::vector<std::string>{entry}));
}

// The file read back at the next start gives every network its commands
// in the order they were typed, whatever they hold.
TEST_F(PerformDialog, TheFileKeepsEachNetworksCommandsInTheirOrder)
{
    perform_list = {"Birinci,/join #zz", "Birinci,/join #aa"};
    const std::string typed = "/nickserv identify k=v;x\n[perform]\n/join #b\n;yorum\n/join #a";
    perform([&](QDialog* sub) {
        type_lines(sub, 105, QString::fromStdString(typed));
        click(sub, 1);
    });
    perform_list.clear();
    perform_load();
    EXPECT_EQ(logon_lines("AnyNet"), (std::vector<std::string>{"/nickserv identify k=v;x", "[perform]", "/join #b",
                                                               ";yorum", "/join #a"}))
        << file();
    EXPECT_EQ(logon_lines("Birinci"), (std::vector<std::string>{"/nickserv identify k=v;x", "[perform]", "/join #b",
                                                                ";yorum", "/join #a", "/join #zz", "/join #aa"}))
        << file();
    // Saved again unchanged, the file stays as it is.
    const std::string once = file();
    ASSERT_TRUE(perform_save());
    EXPECT_EQ(file(), once);
}

TEST_F(PerformDialog, NothingChangesWithoutBothOks)
{
    perform_list = {"All Networks,/echo eski"};
    ASSERT_TRUE(perform_save());
    const std::string before_file = file();
    opt_set(OPT_PERFORM_ENABLED, 1);

    struct Case {
        const char* name;
        int perform_button;  // 0: Escape
        int options_button;
    } cases[] = {{"perform OK, options Cancel", 1, 2}, {"perform Cancel, options OK", 2, 1},
                 {"perform Escape, options OK", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        perform(
            [&](QDialog* sub) {
                type_lines(sub, 105, "/echo yeni");
                click(sub, 101);
                if (c.perform_button)
                    click(sub, c.perform_button);
                else
                    QTest::keyClick(sub, Qt::Key_Escape);
            },
            c.options_button);
        EXPECT_EQ(perform_list, (std::vector<std::string>{"All Networks,/echo eski"}));
        EXPECT_EQ(file(), before_file);
        EXPECT_EQ(opt(OPT_PERFORM_ENABLED), 1);
    }

    // Both OKs: the switch goes off, live and in the options line.
    perform([&](QDialog* sub) {
        EXPECT_TRUE(dlg_checked(sub, 101));
        click(sub, 101);
        click(sub, 1);
    });
    EXPECT_EQ(opt(OPT_PERFORM_ENABLED), 0);
    EXPECT_EQ(ini("options", ("n" + std::to_string(option_id_line(OPT_PERFORM_ENABLED))).c_str()),
              options_line_text(option_id_line(OPT_PERFORM_ENABLED)));
    perform([&](QDialog* sub) { EXPECT_FALSE(dlg_checked(sub, 101)); }, 2);
}

TEST_F(PerformDialog, EachNetworkKeepsItsOwnCommandsAcrossChanges)
{
    perform_list = {"Birinci,/join #bir", "Other Networks,/join #diger", "All Networks,/echo hep",
                    "  Ucuncu  ,/join #uc"};
    perform([&](QDialog* sub) {
        // Each network once, between the fixed entries, blanks collapsed.
        ASSERT_EQ(combo_count(sub, 102), 4);
        EXPECT_EQ(combo_text(sub, 102, 0), all);
        EXPECT_EQ(combo_text(sub, 102, 1), "Birinci");
        EXPECT_EQ(combo_text(sub, 102, 2), "Ucuncu");
        EXPECT_EQ(combo_text(sub, 102, 3), other);
        EXPECT_EQ(edit_text(sub, 105), "/echo hep");

        choose(sub, 102, 1);
        EXPECT_EQ(edit_text(sub, 105), "/join #bir");
        type_lines(sub, 105, "/join #bir2\n/mode $me +x");
        choose(sub, 102, 3);
        EXPECT_EQ(edit_text(sub, 105), "/join #diger");
        // Seen twice: what was typed is kept, not doubled.
        choose(sub, 102, 1);
        EXPECT_EQ(edit_text(sub, 105), "/join #bir2\n/mode $me +x");
        choose(sub, 102, 2);
        choose(sub, 102, 1);
        EXPECT_EQ(edit_text(sub, 105), "/join #bir2\n/mode $me +x");
        click(sub, 1);
    });
    EXPECT_EQ(sorted(perform_list), sorted({"Birinci,/join #bir2", "Birinci,/mode $me +x", "Other Networks,/join #diger",
                                            "All Networks,/echo hep", "Ucuncu,/join #uc"}));
    // The logon: a network's own lines with the lines for every network;
    // the other-networks lines only where a network has none of its own.
    EXPECT_EQ(sorted(logon_lines("Birinci")), sorted({"/join #bir2", "/mode $me +x", "/echo hep"}));
    EXPECT_EQ(sorted(logon_lines("Ucuncu")), sorted({"/join #uc", "/echo hep"}));
    EXPECT_EQ(sorted(logon_lines("Baska")), sorted({"/join #diger", "/echo hep"}));

    // The network last chosen is chosen again at the next opening.
    perform([&](QDialog* sub) {
        EXPECT_EQ(combo_text(sub, 102, dlg_combo_index(sub, 102)), "Birinci");
    }, 2);
}

TEST_F(PerformDialog, AnEmptiedNetworkStaysListedAndRunsNothing)
{
    perform_list = {"Birinci,/join #bir", "All Networks,/echo hep"};
    perform([&](QDialog* sub) {
        choose(sub, 102, 1);
        type_lines(sub, 105, "");
        choose(sub, 102, 0);
        // The fixed entries emptied leave nothing behind.
        type_lines(sub, 105, "");
        click(sub, 1);
    });
    EXPECT_EQ(perform_list, (std::vector<std::string>{"Birinci,"}));
    EXPECT_TRUE(logon_lines("Birinci").empty());
    // The bare entry survives the file: the network is still listed.
    perform_load();
    EXPECT_EQ(perform_list, (std::vector<std::string>{"Birinci,"}));
    perform([&](QDialog* sub) {
        ASSERT_EQ(combo_count(sub, 102), 3);
        EXPECT_EQ(combo_text(sub, 102, 1), "Birinci");
    }, 2);
}

TEST_F(PerformDialog, DeleteRefusesTheFixedEntriesAndRemovesANetwork)
{
    perform_list = {"Birinci,/join #bir", "Ucuncu,/join #uc", "All Networks,/echo hep", "Other Networks,/echo o"};
    perform([&](QDialog* sub) {
        ASSERT_EQ(combo_count(sub, 102), 4);
        for (int fixed : {0, 3}) {
            SCOPED_TRACE(fixed);
            choose(sub, 102, fixed);
            const int was = beeps;
            click(sub, 104);
            EXPECT_EQ(beeps, was + 1);
            EXPECT_EQ(combo_count(sub, 102), 4);
        }
        choose(sub, 102, 2);
        const int was = beeps;
        click(sub, 104);
        EXPECT_EQ(beeps, was);
        ASSERT_EQ(combo_count(sub, 102), 3);
        EXPECT_EQ(dlg_combo_index(sub, 102), 1) << "the entry before is chosen";
        EXPECT_EQ(edit_text(sub, 105), "/join #bir");
        click(sub, 1);
    });
    EXPECT_EQ(sorted(perform_list), sorted({"Birinci,/join #bir", "All Networks,/echo hep", "Other Networks,/echo o"}));
}

TEST_F(PerformDialog, TheNetworksDialogAddsServerListNetworksOnce)
{
    perform_list = {"Birinci,/join #bir"};
    perform([&](QDialog* sub) {
        const bool opened = answer_modal(sub, [&] { click(sub, 103); }, [&](QDialog* nets) {
            auto* list = qobject_cast<QListWidget*>(dlg_item(nets, 101));
            ASSERT_TRUE(list);
            // The groups of the server list, each once, sorted.
            ASSERT_EQ(list->count(), 3);
            EXPECT_EQ(list->item(0)->text(), "Birinci");
            EXPECT_EQ(list->item(1)->text(), "Ucuncu");
            EXPECT_EQ(list->item(2)->text(), "Yerel");
            // Several chosen with Ctrl; the one already listed is not added again.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->item(2)).center());
            click(nets, 1);
        });
        ASSERT_TRUE(opened);
        ASSERT_EQ(combo_count(sub, 102), 4);
        EXPECT_EQ(combo_text(sub, 102, 1), "Birinci");
        EXPECT_EQ(combo_text(sub, 102, 2), "Yerel");
        EXPECT_EQ(combo_text(sub, 102, 3), other);
        EXPECT_EQ(dlg_combo_index(sub, 102), 2) << "the added one is chosen";
        EXPECT_EQ(edit_text(sub, 105), "");
        type_lines(sub, 105, "/join #yerel");

        // A double click takes the clicked name at once.
        const bool again = answer_modal(sub, [&] { click(sub, 103); }, [&](QDialog* nets) {
            auto* list = qobject_cast<QListWidget*>(dlg_item(nets, 101));
            ASSERT_TRUE(list);
            const QPoint at = list->visualItemRect(list->item(1)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            EXPECT_FALSE(nets->isVisible());
        });
        ASSERT_TRUE(again);
        ASSERT_EQ(combo_count(sub, 102), 5);
        EXPECT_EQ(combo_text(sub, 102, 3), "Ucuncu");
        EXPECT_EQ(dlg_combo_index(sub, 102), 3);

        // Cancelled, the networks dialog adds nothing.
        answer_modal(sub, [&] { click(sub, 103); }, [&](QDialog* nets) {
            auto* list = qobject_cast<QListWidget*>(dlg_item(nets, 101));
            ASSERT_TRUE(list);
            list->selectAll();
            click(nets, 2);
        });
        EXPECT_EQ(combo_count(sub, 102), 5);
        click(sub, 1);
    });
    // Ucuncu was chosen but got no commands: a bare entry keeps it listed.
    EXPECT_EQ(sorted(perform_list), sorted({"Birinci,/join #bir", "Yerel,/join #yerel", "Ucuncu,"}));
    EXPECT_EQ(logon_lines("Yerel"), (std::vector<std::string>{"/join #yerel"}));
}

// The networks dialog offers the server list as the Servers page shows it
// while the options dialog is open: a network added there is offered at
// once, a deleted one no more; Cancel of the options dialog drops both.
// Numeric groups and "Random" are no networks; each name shows once with
// its first letter upper-cased (the same under the Turkish locale), sorted.
TEST_F(PerformDialog, TheNetworksDialogFollowsTheServersPageEdits)
{
    spit(servers_file(), "[servers]\n"
                         "n0=Yerel sunucuSERVER:127.0.0.1:6667GROUP:Yerel\n"
                         "n1=Ağ birSERVER:irc.one.example:6667GROUP:Birinci\n"
                         "n2=ÜçüncüSERVER:irc.three.example:6667GROUP:Ucuncu\n"
                         "n3=Random serverSERVER:irc.r.example:6667GROUP:7\n"
                         "n4=Random 2SERVER:irc.r2.example:6667GROUP:random\n"
                         "n5=Küçük harfSERVER:irc.k.example:6667GROUP:yerel\n");
    auto networks = [](QDialog* sub) {
        std::vector<std::string> names;
        answer_modal(sub, [&] { click(sub, 103); }, [&](QDialog* nets) {
            auto* list = qobject_cast<QListWidget*>(dlg_item(nets, 101));
            ASSERT_TRUE(list);
            for (int i = 0; i < list->count(); ++i)
                names.push_back(list->item(i)->text().toStdString());
            click(nets, 2);
        });
        return names;
    };
    // Adds a server of group "izmir" and deletes the group "Birinci" on the
    // Servers page, then asks the networks dialog, twice.
    auto edit_then_ask = [&](QDialog* d, std::vector<std::vector<std::string>>* seen) {
        show_page(d, 140);
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!editor || editor == d)
                return;
            for (auto [id, text] : {std::pair{130, "Izmir sunucusu"}, {131, "irc.izmir.example"}, {133, "izmir"}}) {
                auto* e = qobject_cast<QLineEdit*>(dlg_item(editor, id));
                ASSERT_TRUE(e) << id;
                e->setFocus();
                QTest::keyClicks(e, QString::fromUtf8(text));
            }
            click(editor, 1);
        });
        click(d, 143);
        auto* tree = qobject_cast<QTreeWidget*>(dlg_item(d, 141));
        ASSERT_TRUE(tree);
        const auto found = tree->findItems("Birinci", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        tree->setCurrentItem(found[0]);
        click(d, 145);
        for (int round = 0; round < 2; ++round)
            open_small(d, kOptionsPage, kPerformButton, [&](QDialog* sub) { seen->push_back(networks(sub)); });
    };
    const std::vector<std::string> edited = {"Izmir", "Ucuncu", "Yerel"};
    const std::vector<std::string> file_list = {"Birinci", "Ucuncu", "Yerel"};
    for (const char* locale : {"C.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scoped(locale);
        ASSERT_TRUE(scoped.active());
        run([&](QDialog* d) {
            open_small(d, kOptionsPage, kPerformButton,
                       [&](QDialog* sub) { EXPECT_EQ(networks(sub), file_list) << "before any edit"; });
            std::vector<std::vector<std::string>> seen;
            edit_then_ask(d, &seen);
            EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{edited, edited}));
            click(d, 2);
        });
        // Cancelled: the file's list again.
        perform([&](QDialog* sub) { EXPECT_EQ(networks(sub), file_list); }, 2);
    }
    // Kept with OK: the next opening offers the saved list.
    run([&](QDialog* d) {
        std::vector<std::vector<std::string>> seen;
        edit_then_ask(d, &seen);
        click(d, 1);
    });
    perform([&](QDialog* sub) { EXPECT_EQ(networks(sub), edited); }, 2);
}

}  // namespace
