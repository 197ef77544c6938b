// The warning the main window shows when a connection fails: asked for
// through the main window's dialog request with the connection's failure
// code, it shows the reason in quotes after the error beep, is silenced per
// pair of kinds by its keep-showing box (kept in section "wizard"), and its
// Help button opens the options dialog at the page that mends the cause.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "irc/lists/servers.h"
#include "model/connection.h"
#include "options/connection_help.h"
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "options/options_pages.h"
#include "options/page_connect.h"
#include "options/tool_dialogs.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

QDialog* shown(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name)
            return d;
    return nullptr;
}

int beeps = 0;

class ConnectionHelp : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_connhelp"};
    SavedValues<MainSettings> saved{main_settings};
    Connection* conn = nullptr;

    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        main_settings.servers_file = settings.path() + "servers.ini";
        spit(servers_file(), "[servers]\nn0=Yerel sunucuSERVER:127.0.0.1:6667GROUP:Yerel\n");
        main_settings.wizard_warning = 0;
        options_reset();
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
        desktop_open_hook = [](const std::string&) { return 1; };
        conn = conn_new(nullptr);
        ASSERT_TRUE(conn);
        options_dialog_install();
        page_connect_install();
        options_pages_install();
        tool_dialogs_install();
    }
    void TearDown() override
    {
        tool_dialogs_uninstall();
        options_pages_uninstall();
        page_connect_uninstall();
        options_dialog_uninstall();
        conn_free_all();
        StringNode*& list = servers_list();
        strlist_free(&list);
        options_reset();
        test_drain_events();
    }

    // Asks the main window for the warning of the kind; `act` gets the
    // dialog when one opens (closed with OK afterwards when left open).
    // The quoted text shown, or "" when nothing opened.
    std::string request(int kind, const std::function<void(QDialog*)>& act = nullptr)
    {
        std::string text;
        QTimer::singleShot(0, [&] {
            QDialog* d = shown(kConnectionHelpName);
            if (!d)
                return;
            text = dlg_text(d, 130);
            EXPECT_TRUE(dlg_checked(d, 132)) << "keep showing starts ticked";
            if (act)
                act(d);
            if (QDialog* left = shown(kConnectionHelpName))
                QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(left, 2)), Qt::LeftButton);
        });
        frame_wnd_proc(WM_APP_DIALOG_REQUEST, static_cast<uintptr_t>(kind), 0);
        // A warning that did not open leaves the answer pending: it runs now.
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown(kConnectionHelpName));
        return text;
    }
    static void untick(QDialog* d)
    {
        auto* box = qobject_cast<QCheckBox*>(dlg_item(d, 132));
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
    }
    std::string stored()
    {
        std::string v;
        ini_read("wizard", "warning", "<none>", v, 64, main_ini_path);
        return v;
    }
};

TEST_F(ConnectionHelp, EachKindShowsItsReasonInQuotesAfterTheBeep)
{
    const struct {
        int kind;
        const char* text;
    } cases[] = {
        {1, "'Local Host (Yerel Sunucu) Getirilemiyor'"},
        {2, "'LocaL Host (Yerel Sunucu) Çözülemiyor'"},
        {3, "'IRC server Çözülemiyor'"},
        {4, "'Servere Bağlanılamıyor'"},
        {5, "'Hata, Link Kapatılıyor'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int before = beeps;
        EXPECT_EQ(request(c.kind), c.text);
        EXPECT_EQ(beeps, before + 1);
        // Shown again: OK with the box ticked keeps it coming.
        EXPECT_EQ(request(c.kind), c.text);
    }
    EXPECT_EQ(stored(), "<none>");
    // No warning for a code that is no kind.
    for (int kind : {0, 6, -1}) {
        const int before = beeps;
        EXPECT_EQ(request(kind), "") << kind;
        EXPECT_EQ(beeps, before) << kind;
    }
}

TEST_F(ConnectionHelp, UntickingKeepShowingSilencesTheKindAndItsPairOnly)
{
    const struct {
        int untick;        // the kind whose box is cleared
        const char* saved; // the mask then stored
        int silent[2];     // kinds that show nothing any more
        int still[3];      // kinds that still show
    } cases[] = {
        {1, "1", {1, 2}, {3, 4, 5}},
        {4, "2", {3, 4}, {1, 2, 5}},
        {5, "4", {5, 5}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.untick);
        main_settings.wizard_warning = 0;
        ini_write("wizard", nullptr, nullptr, main_ini_path);
        EXPECT_NE(request(c.untick, untick), "");
        EXPECT_EQ(stored(), c.saved);
        EXPECT_EQ(main_settings.wizard_warning, connection_help_bit(c.untick));
        for (int kind : c.silent) {
            const int before = beeps;
            EXPECT_EQ(request(kind), "") << kind;
            EXPECT_EQ(beeps, before) << "no beep either for " << kind;
        }
        for (int kind : c.still)
            EXPECT_NE(request(kind), "") << kind;
    }
    // The box cleared and the dialog closed with its close box counts too.
    main_settings.wizard_warning = 0;
    EXPECT_NE(request(3, [](QDialog* d) {
                  untick(d);
                  d->reject();
              }),
              "");
    EXPECT_EQ(stored(), "2");
}

// The warning comes up on a failed connect, maybe while the user types a
// command: the letters and blanks that follow land on it but neither close
// it (the rest of the line would then run as a cut command) nor clear its
// box; Enter, which ends the typed line, closes it as OK.
TEST_F(ConnectionHelp, KeysTypedAsItOpensDoNotCloseItBeforeEnter)
{
    const Qt::Key ends[] = {Qt::Key_Return, Qt::Key_Enter};
    for (Qt::Key end : ends) {
        SCOPED_TRACE(end);
        bool open_after_blank = false, ticked = false, closed_by_end = false;
        EXPECT_NE(request(4,
                          [&](QDialog* d) {
                              d->activateWindow();
                              // Where the keys go once the warning is active.
                              auto target = [d]() -> QWidget* {
                                  QWidget* f = d->focusWidget();
                                  return f ? f : d;
                              };
                              QTest::keyClicks(target(), "in #kanal d");
                              if (d->isVisible())
                                  QTest::keyClick(target(), Qt::Key_Space);
                              open_after_blank = d->isVisible();
                              ticked = dlg_checked(d, 132);
                              if (d->isVisible())
                                  QTest::keyClick(target(), end);
                              closed_by_end = !d->isVisible();
                          }),
                  "");
        EXPECT_TRUE(open_after_blank);
        EXPECT_TRUE(ticked);
        EXPECT_TRUE(closed_by_end);
    }
    EXPECT_EQ(stored(), "<none>");
}

TEST_F(ConnectionHelp, HelpOpensTheOptionsAtThePageThatMendsTheCause)
{
    const struct {
        int kind;
        int page;
    } cases[] = {{1, kOpenAtLocalInfo}, {2, kOpenAtLocalInfo}, {3, kOpenAtConnection}, {5, kOpenAtConnection}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        int want_row = -2, selected = -1;
        bool opened = false;
        // The options dialog opens once the warning has gone.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            QDialog* options = options_dialog_window();
            if (!options || !options->isVisible())
                return;
            watch.stop();
            opened = true;
            for (int i = 0; i < kOptionsCategoryRows; ++i)
                if (options_categories()[i].code == c.page)
                    want_row = options_category_row_of(options_categories()[i].first_control);
            auto* list = qobject_cast<QListWidget*>(dlg_item(options, 101));
            selected = list ? list->currentRow() : -1;
            options->reject();
        });
        watch.start();
        request(c.kind, [](QDialog* d) { QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(d, 1)), Qt::LeftButton); });
        for (int i = 0; i < 200 && !opened; ++i)
            QTest::qWait(5);
        watch.stop();
        EXPECT_TRUE(opened);
        EXPECT_EQ(selected, want_row);
        EXPECT_GE(want_row, 0);
    }
    // OK opens nothing more.
    bool opened = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (QDialog* options = options_dialog_window()) {
            opened = true;
            options->reject();
        }
    });
    watch.start();
    request(4);
    test_drain_events();
    EXPECT_FALSE(opened);
}

}  // namespace
