// The perform dialog end to end: commands typed into it as a user types
// them, kept with the options dialog's OK, make the real program run them
// after its logon on a private server, for the networks they were typed
// for and not for the others.
#include "options/staged_dialog_fixture.h"

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "irc/numerics/logon.h"

namespace {

class PerformDialogE2e : public StagedDialogFixture {
protected:
    void SetUp() override
    {
        StagedDialogFixture::SetUp();
        saved_list = perform_list;
        perform_list.clear();
    }
    void TearDown() override
    {
        perform_list = saved_list;
        StagedDialogFixture::TearDown();
    }
    std::vector<std::string> saved_list;
};

TEST_F(PerformDialogE2e, LinesTypedInThePerformDialogRunAfterLogon)
{
    if (!e2e::server_available())
        GTEST_SKIP() << "the IRC server program " << e2e::kServerBinary << " is not installed";
    e2e::IrcServer server;
    ASSERT_TRUE(server.start()) << server.log();
    e2e::Peer watcher;
    ASSERT_TRUE(watcher.login(server.port(), "watcher")) << e2e::joined(watcher.history());
    ASSERT_TRUE(watcher.join("#wrong"));
    ASSERT_TRUE(watcher.join("#perf"));

    // Connect at start on, perform off: the dialog turns it on.
    option_set_value(0, 0, 1);
    opt_set(OPT_PERFORM_ENABLED, 0);
    run([&](QDialog* d) {
        open_small(d, 175, 185, [&](QDialog* sub) {
            click(sub, 101);
            type_lines(sub, 105, "/privmsg watcher :every network");
            choose(sub, 102, combo_count(sub, 102) - 1);
            type_lines(sub, 105, "/join #perf");
            // A network of the server list that this server is not.
            ASSERT_TRUE(answer_modal(sub, [&] { click(sub, 103); }, [&](QDialog* nets) {
                auto* list = qobject_cast<QListWidget*>(dlg_item(nets, 101));
                ASSERT_TRUE(list);
                ASSERT_GT(list->count(), 1);
                ASSERT_EQ(list->item(0)->text(), "Birinci");
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
                click(nets, 1);
            }));
            type_lines(sub, 105, "/join #wrong");
            click(sub, 1);
        });
        click(d, 1);
    });
    const std::string options_line = ini("options", "n0");
    const std::string perform_file = slurp(settings.path() + "perform.ini");
    ASSERT_NE(perform_file.find("/join #perf"), std::string::npos) << perform_file;

    e2e::KestProgram kest;
    kest.use_server(server.port());
    kest.set("options", "n0", options_line);
    ASSERT_TRUE(e2e::write_file(kest.settings() / "perform.ini", perform_file));
    ASSERT_TRUE(kest.start({"-n", "kestperf"}));

    EXPECT_TRUE(watcher.wait_for("^:kestperf!\\S+ PRIVMSG watcher :every network$"))
        << e2e::joined(watcher.history()) << kest.output();
    EXPECT_TRUE(watcher.saw("^:kestperf!\\S+ JOIN :?#perf$")) << e2e::joined(watcher.history()) << kest.output();
    // The lines go out in the list's order on one link: a join of the other
    // network's channel would have reached the watcher before this one.
    for (const std::string& line : watcher.history())
        EXPECT_FALSE(line.rfind(":kestperf!", 0) == 0 && line.find("#wrong") != std::string::npos) << line;
    kest.stop(3000);
    server.stop();
}

}  // namespace
