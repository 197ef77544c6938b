// The options dialog run modally as the program opens it: the test acts on
// the open dialog with keys and clicks on its real controls and then reads
// the connection, the option lines and the settings file. A probe page
// (a check box on the Options row of the Connection group) counts how often
// it is filled, read back and cancelled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <map>
#include <vector>
#include <iterator>
#include <string>

#include "app/dispatch.h"
#include "app/frame_menu.h"
#include "bars/bar_popups.h"
#include "bars/toolbar.h"
#include "bars/toolbar_buttons.h"
#include "display/bar_windows.h"
#include "core/ini.h"
#include "core/options.h"
#include "irc/link/connections.h"
#include "irc/lists/servers.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "irc/dispatch/captions.h"
#include "bars/bar_popups.h"
#include "display/bar_windows.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "options/page_connect.h"
#include "options/pages_servers.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_wire.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace {

int beeps = 0;

struct Probe {
    int fills = 0;
    int applies = 0;
    int cancels = 0;
    int value = 0;  // the setting the page edits
} probe;

const DlgControl kProbeControls[] = {
    {175, kDlgCheck, "&Deneme kutusu", 0, 0, 100, 10},
    {176, kDlgLabel, "&Birinci && ikinci", 0, 14, 100, 8},
};
const DlgTemplate kProbeTemplate = {200, "", 110, 30, kProbeControls, std::size(kProbeControls)};

void probe_fill(OptionsEdit& e)
{
    ++probe.fills;
    dlg_set_checked(e.dialog, 175, probe.value);
}
void probe_apply(OptionsEdit& e)
{
    ++probe.applies;
    probe.value = dlg_checked(e.dialog, 175);
}
void probe_cancel(OptionsEdit&)
{
    ++probe.cancels;
}

class OptionsDialogTest : public ::testing::Test {
    HookGuard hooks_;

protected:
    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        options_reset();
        conn = conn_new(nullptr);
        ASSERT_TRUE(conn);
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
        probe = Probe();
        options_dialog_install();
        page_connect_install();
        options_page_register({175, &kProbeTemplate, probe_fill, probe_apply, probe_cancel, nullptr});
    }
    void TearDown() override
    {
        options_page_unregister(175);
        page_connect_uninstall();
        options_dialog_uninstall();
        conn_free_all();
        options_reset();
        test_drain_events();
    }

    // The test connection logged on over the wire, "ana" its main nick and
    // "yedek" its alternative (and `third` its third), stored and live.
    void log_on(TestWire& wire, int nick_index, const char* third)
    {
        wire.attach(conn);
        conn->connected = 1;
        conn->registered = 1;
        for (std::string* set : {conn->stored_identity, conn->live_identity}) {
            set[0] = "Ad Soyad";
            set[1] = "kisi@ornek.net";
            set[2] = "ana";
            set[3] = "yedek";
            set[4] = third;
        }
        conn->nick_index = nick_index;
    }

    // Opens the dialog at the code; `act` works on the open dialog, and
    // whatever is left open afterwards is cancelled.
    void run(int code, const std::function<void(QDialog*)>& act)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            seen = true;
            act(d);
            if (QDialog* left = options_dialog_window(); left && left->isVisible())
                click(left, 2);
        });
        options_dialog_open(code);
        test_drain_events();
        ASSERT_TRUE(seen) << "the dialog did not open";
        EXPECT_FALSE(options_dialog_window());
    }

    static QWidget* item(QDialog* d, int id)
    {
        QWidget* w = dlg_item(d, id);
        EXPECT_TRUE(w) << id;
        return w;
    }
    static void click(QDialog* d, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(item(d, id));
        ASSERT_TRUE(b) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void type(QDialog* d, int id, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(item(d, id));
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static QListWidget* list(QDialog* d) { return qobject_cast<QListWidget*>(item(d, 101)); }
    static QString selected_caption(QDialog* d)
    {
        QListWidget* l = list(d);
        return l && l->currentItem() ? l->currentItem()->text() : QString();
    }
    static QStringList rows(QDialog* d)
    {
        QStringList out;
        for (int i = 0; i < list(d)->count(); ++i)
            out << list(d)->item(i)->text();
        return out;
    }
    void give_server()
    {
        conn->stored_identity[5] = "127.0.0.1";
        conn->stored_identity[6] = "Yerel";
        conn->stored_identity[9] = "6667";
    }
    std::string ini(const char* section, const char* key)
    {
        std::string out;
        ini_read(section, key, "", out, 4150, main_ini_path);
        return out;
    }

    TempSettingsDir settings{"kest_options_"};
    Connection* conn = nullptr;
};

// Connect refuses an incomplete identity or a missing server before any
// page is read back: the settings, the connection and the file stay as
// they were, and the focus goes to what is missing.
TEST_F(OptionsDialogTest, ConnectWithSomethingMissingReadsNoPageBack)
{
    struct Case {
        const char* name;
        QString full_name, email, nick;
        bool server;
        int focus;  // control that gets the focus; 0 the category list
    };
    const Case cases[] = {
        {"no full name", "", "a@b.c", "kisi", true, 120},
        {"no e-mail", "Ad Soyad", "", "kisi", true, 121},
        {"no nick", "Ad Soyad", "a@b.c", "", true, 122},
        {"only spaces", "Ad Soyad", "   ", "kisi", true, 121},
        {"no server", "Ad Soyad", "a@b.c", "kisi", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn_free_all();
        conn = conn_new(nullptr);
        if (c.server)
            give_server();
        probe = Probe();
        beeps = 0;
        run(kOpenAtConnection, [&](QDialog* d) {
            type(d, 120, c.full_name);
            type(d, 121, c.email);
            type(d, 122, c.nick);
            click(d, 125);
            click(d, 126);
            // A new server window is not made, and the box is cleared.
            EXPECT_EQ(dlg_checked(d, 125), 0);
            EXPECT_EQ(conn_list, conn);
            EXPECT_FALSE(conn->next);
            // Still open, nothing read back.
            EXPECT_EQ(options_dialog_window(), d);
            EXPECT_EQ(beeps, 1);
            EXPECT_EQ(probe.applies, 0);
            EXPECT_TRUE(conn->stored_identity[2].empty());
            if (c.focus)
                EXPECT_EQ(d->focusWidget(), dlg_item(d, c.focus));
            else
                EXPECT_EQ(selected_caption(d), QStringLiteral("Sunucular"));
        });
        // Cancel afterwards drops everything.
        EXPECT_EQ(probe.applies, 0);
        EXPECT_EQ(probe.cancels, 1);
        EXPECT_TRUE(conn->stored_identity[0].empty());
        EXPECT_TRUE(conn->stored_identity[2].empty());
        EXPECT_EQ(ini("kest", "nick"), "");
        EXPECT_EQ(ini("kest", "user"), "");
    }
}

// OK reads every page back and saves; Cancel leaves the connection, the
// options and the file as they were.
TEST_F(OptionsDialogTest, OkWritesAndCancelLeavesEverythingAsItWas)
{
    for (int ok : {0, 1}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        conn_free_all();
        conn = conn_new(nullptr);
        std::remove(main_ini_path.c_str());
        probe = Probe();
        run(kOpenAtConnection, [&](QDialog* d) {
            // The probe page is filled when it is first shown.
            EXPECT_EQ(probe.fills, 0);
            type(d, 120, "Ad Soyad");
            type(d, 121, "  kisi@ornek.net fazla");
            type(d, 122, "kisi yedek");
            type(d, 123, "kisi_");
            QTest::mouseClick(qobject_cast<QAbstractButton*>(item(d, 124)), Qt::LeftButton);
            // The probe page's box: its page is shown, then ticked.
            list(d)->setCurrentRow(options_category_row_of(175));
            EXPECT_EQ(probe.fills, 1);
            click(d, 175);
            click(d, ok ? 1 : 2);
        });
        if (ok) {
            EXPECT_EQ(conn->stored_identity[0], "Ad Soyad");
            EXPECT_EQ(conn->stored_identity[1], "kisi@ornek.net");
            EXPECT_EQ(conn->stored_identity[2], "kisi");
            EXPECT_EQ(conn->stored_identity[3], "kisi_");
            // Not linked: the nick in use is the new one at once.
            EXPECT_EQ(conn_own_nick(conn), "kisi");
            EXPECT_EQ(opt(OPT_INVISIBLE_MODE), 1 - opt_default(OPT_INVISIBLE_MODE));
            EXPECT_EQ(probe.applies, 1);
            EXPECT_EQ(probe.value, 1);
            EXPECT_EQ(ini("kest", "nick"), "kisi");
            EXPECT_EQ(ini("kest", "email"), "kisi@ornek.net");
            EXPECT_FALSE(ini("options", "n4").empty());
        } else {
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(conn->stored_identity[i].empty()) << i;
            EXPECT_EQ(opt(OPT_INVISIBLE_MODE), opt_default(OPT_INVISIBLE_MODE));
            EXPECT_EQ(probe.applies, 0);
            EXPECT_EQ(probe.cancels, 1);
            EXPECT_EQ(probe.value, 0);
            EXPECT_FALSE(std::filesystem::exists(main_ini_path));
        }
    }
}

// OK that cannot write the settings file (a folder stands where it should
// be) tells the user so in a box naming the file, each time; the dialog
// still closes with the settings in force. A file that can be written
// gives no box.
TEST_F(OptionsDialogTest, OkThatCannotWriteTheSettingsSaysSo)
{
    static std::vector<std::pair<std::string, std::string>> boxes;
    boxes.clear();
    message_dialog_hook = [](const std::string& caption, const std::string& text) { boxes.emplace_back(caption, text); };
    struct Case {
        const char* what;
        bool blocked;
    };
    const Case cases[] = {{"blocked", true}, {"blocked again", true}, {"writable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        std::filesystem::remove_all(main_ini_path);
        if (c.blocked)
            std::filesystem::create_directories(main_ini_path);
        run(kOpenAtConnection, [&](QDialog* d) {
            type(d, 120, "Ad Soyad");
            type(d, 122, c.blocked ? "engelli" : "yazilir");
            click(d, 1);
        });
        EXPECT_EQ(conn->stored_identity[2], c.blocked ? "engelli" : "yazilir") << "the settings are in force";
        if (c.blocked) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].first, "Seçenekler");
            EXPECT_EQ(boxes[0].second, "* Ayarlar kaydedilemedi: Açılamıyor '" + main_ini_path + "'");
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front().second;
            EXPECT_EQ(ini("kest", "nick"), "yazilir");
        }
    }
    std::filesystem::remove_all(main_ini_path);
}

}  // namespace

namespace {

const OptionId kGroupFlags[] = {OPT_OPTIONS_GROUP_CONNECTION, OPT_OPTIONS_GROUP_IRC, OPT_OPTIONS_GROUP_SOUNDS,
                                OPT_OPTIONS_GROUP_MOUSE,      OPT_OPTIONS_GROUP_DCC, OPT_OPTIONS_GROUP_DISPLAY,
                                OPT_OPTIONS_GROUP_OTHER};

void set_groups(int open)
{
    for (OptionId id : kGroupFlags)
        opt_set(id, open);
}

// Opening at a code selects its row, opening the group the code names
// whatever its stored state and leaving the others as they were.
TEST_F(OptionsDialogTest, OpeningAtACodeSelectsItsRowAndOpensItsGroup)
{
    struct Case {
        int code;
        int stored_row;
        const char* selected;
        const char* open_group;  // the one group open afterwards (all others closed)
    };
    const Case cases[] = {
        {kOpenAtDccIgnore, 0, "Yoksay", "DCC"},
        {kOpenAtServers, 0, "Sunucular", "Bağlantı"},
        {kOpenAtLocalInfo, 0, "Yerel Bilgi", "Bağlantı"},
        {kOpenAtIdentd, 3, "Identd", "Bağlantı"},
        {kOpenAtCatcher, 0, "Yakalayıcı", "IRC"},
        {kOpenAtConnection, 5, "Bağlantı", ""},
        {kOpenAtDisplay, 2, "Görünüm", ""},
        {kOpenAtDcc, 1, "DCC", ""},
        {kOpenAtLast, 3, "Fare", ""},
        // A stored row beyond the list: the first row.
        {kOpenAtLast, 99, "Bağlantı", ""},
        {kOpenAtLast, -4, "Bağlantı", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.selected);
        set_groups(0);
        opt_set(OPT_OPTIONS_CATEGORY, c.stored_row);
        run(c.code, [&](QDialog* d) {
            EXPECT_EQ(selected_caption(d), QString::fromUtf8(c.selected));
            // Seven groups and the children of the open one.
            const int children = std::string(c.open_group) == "DCC" ? 5 : std::string(c.open_group) == "IRC" ? 5
                                 : *c.open_group ? 5 : 0;
            EXPECT_EQ(list(d)->count(), 7 + children) << rows(d).join("|").toStdString();
        });
        int open = 0;
        for (OptionId id : kGroupFlags)
            open += opt(id);
        EXPECT_EQ(open, *c.open_group ? 1 : 0);
    }
}

// Code 5 keeps a DCC child selected last time; without the speech agent
// the Sounds group has one child.
TEST_F(OptionsDialogTest, TheDccCodeKeepsADccChildAndTheSoundsGroupHasOneChild)
{
    set_groups(1);
    run(kOpenAtLast, [&](QDialog* d) {
        const QStringList all = rows(d);
        EXPECT_EQ(all.size(), 26);
        const int sounds = all.indexOf("Sesler");
        ASSERT_GE(sounds, 0);
        EXPECT_EQ(all.value(sounds + 1), QString("İstekler"));
        EXPECT_EQ(all.value(sounds + 2), QString("Fare"));
        list(d)->setCurrentRow(all.indexOf("Klasörler"));
    });
    run(kOpenAtDcc, [&](QDialog* d) { EXPECT_EQ(selected_caption(d), QString("Klasörler")); });
}

// A group opens and closes with a double-click (once), a click on its
// expander, and Left and Right; collapsing the group of the selected row
// selects the group.
TEST_F(OptionsDialogTest, GroupsOpenAndCloseByMouseAndKeys)
{
    set_groups(0);
    opt_set(OPT_OPTIONS_CATEGORY, 0);
    run(kOpenAtLast, [&](QDialog* d) {
        QListWidget* l = list(d);
        auto centre = [&](int row) { return l->visualItemRect(l->item(row)).center(); };
        auto expander = [&](int row) { return QPoint(6, centre(row).y()); };
        ASSERT_EQ(l->count(), 7);
        // A double-click on the caption: IRC opens, once.
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, centre(1));
        EXPECT_EQ(l->count(), 12);
        EXPECT_EQ(rows(d).value(2), QString("Seçenekler"));
        EXPECT_EQ(opt(OPT_OPTIONS_GROUP_IRC), 1);
        // A double-click on the expander: the press toggles, the second
        // click does not toggle again.
        const int sounds = rows(d).indexOf("Sesler");
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, expander(sounds));
        EXPECT_EQ(l->count(), 13);
        EXPECT_EQ(rows(d).value(sounds + 1), QString("İstekler"));
        // A single click on the expander closes it again.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, expander(sounds));
        EXPECT_EQ(l->count(), 12);
        // A click on a child row's left edge toggles nothing.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, expander(3));
        EXPECT_EQ(l->count(), 12);

        // Keys: Left on a child selects its group, Left on an open group
        // closes it, Right opens it, Right on a child does nothing.
        l->setCurrentRow(rows(d).indexOf("Mesajlar"));
        QTest::keyClick(l, Qt::Key_Right);
        EXPECT_EQ(l->count(), 12);
        QTest::keyClick(l, Qt::Key_Left);
        EXPECT_EQ(selected_caption(d), QString("IRC"));
        EXPECT_EQ(l->count(), 12);
        QTest::keyClick(l, Qt::Key_Left);
        EXPECT_EQ(l->count(), 7);
        QTest::keyClick(l, Qt::Key_Left);  // a closed group: nothing
        EXPECT_EQ(l->count(), 7);
        QTest::keyClick(l, Qt::Key_Right);
        EXPECT_EQ(l->count(), 12);
        EXPECT_EQ(selected_caption(d), QString("IRC"));

        // Closing the group that holds the selected row selects the group.
        l->setCurrentRow(rows(d).indexOf("Flood"));
        EXPECT_TRUE(dlg_item(d, 310));  // the page of that row is there (not built yet: its note)
        EXPECT_FALSE(dlg_item(d, 310)->isHidden());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, expander(rows(d).indexOf("IRC")));
        EXPECT_EQ(l->count(), 7);
        EXPECT_EQ(selected_caption(d), QString("IRC"));
        EXPECT_TRUE(dlg_item(d, 310)->isHidden());
        EXPECT_FALSE(dlg_item(d, 230)->isHidden());
        // Toggling a row that is not a group does nothing.
        set_groups(0);
    });
}

// A letter selects the next row whose caption begins with it, wrapping
// round; a letter no caption begins with keeps the selection.
TEST_F(OptionsDialogTest, ALetterSelectsTheNextRowThatBeginsWithIt)
{
    set_groups(0);
    opt_set(OPT_OPTIONS_CATEGORY, 0);
    run(kOpenAtLast, [&](QDialog* d) {
        QListWidget* l = list(d);
        const struct {
            char key;
            const char* selected;
        } steps[] = {{'f', "Fare"}, {'d', "DCC"}, {'d', "Diğer"}, {'D', "DCC"}, {'q', "DCC"}, {'b', "Bağlantı"}};
        for (auto step : steps) {
            QTest::keyClick(l, step.key);
            EXPECT_EQ(selected_caption(d), QString::fromUtf8(step.selected)) << step.key;
        }
    });
}

// On a Turkish keyboard the four forms of i (i, İ, ı, I) are one letter to
// the category list: each reaches "IRC", "Identd" and "İstekler" in turn,
// and a Turkish letter no caption begins with keeps the selection.
TEST_F(OptionsDialogTest, EveryFormOfTheLetterIReachesTheRowsThatBeginWithIt)
{
    set_groups(0);
    opt_set(OPT_OPTIONS_GROUP_SOUNDS, 1);
    opt_set(OPT_OPTIONS_GROUP_CONNECTION, 1);
    opt_set(OPT_OPTIONS_CATEGORY, 0);
    run(kOpenAtLast, [&](QDialog* d) {
        QListWidget* l = list(d);
        const struct {
            const char* typed;
            const char* selected;
        } steps[] = {{"i", "Identd"}, {"i", "IRC"},      {"i", "İstekler"}, {"ı", "Identd"}, {"İ", "IRC"},
                     {"I", "İstekler"}, {"ş", "İstekler"}, {"f", "Fare"},     {"ı", "Identd"}};
        for (auto step : steps) {
            const QString typed = QString::fromUtf8(step.typed);
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(l, &press);
            EXPECT_EQ(selected_caption(d), QString::fromUtf8(step.selected)) << step.typed;
        }
    });
}

// The row shown last, the list's groups and their states come back at the
// next opening; OK writes them into the settings file.
TEST_F(OptionsDialogTest, ThePageShownLastIsRememberedAcrossOpenings)
{
    set_groups(0);
    opt_set(OPT_OPTIONS_GROUP_MOUSE, 1);
    opt_set(OPT_OPTIONS_CATEGORY, 0);
    run(kOpenAtLast, [&](QDialog* d) {
        list(d)->setCurrentRow(rows(d).indexOf("Sürükle-Bırak"));
        click(d, 2);
    });
    run(kOpenAtLast, [&](QDialog* d) {
        EXPECT_EQ(selected_caption(d), QString("Sürükle-Bırak"));
        EXPECT_FALSE(dlg_item(d, 300)->isHidden());
        EXPECT_TRUE(dlg_item(d, 120)->isHidden());
        list(d)->setCurrentRow(rows(d).indexOf("Görünüm"));
        click(d, 1);
    });
    std::string n3;
    ini_read("options", "n3", "", n3, 4150, main_ini_path);
    ASSERT_FALSE(n3.empty());
    EXPECT_EQ(option_value(3, 27, -1), 6);
    run(kOpenAtLast, [&](QDialog* d) { EXPECT_EQ(selected_caption(d), QString("Görünüm")); });
}

// The menu commands, Alt+O and the toolbar reach the dialog through the
// frame's command registry, each at its page; a second request while the
// dialog is open is refused.
TEST_F(OptionsDialogTest, MenuCommandsOpenTheDialogAtTheirPage)
{
    set_groups(0);
    opt_set(OPT_OPTIONS_CATEGORY, 3);
    const struct {
        int id;
        const char* selected;
    } cases[] = {{104, "Sunucular"}, {130, "Görünüm"}, {153, "DCC"}, {159, "DCC"}};  // 159: the row shown last
    for (auto c : cases) {
        SCOPED_TRACE(c.id);
        FrameMenuCommandFn fn = frame_menu_command(c.id);
        ASSERT_TRUE(fn);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            seen = true;
            EXPECT_EQ(selected_caption(d), QString::fromUtf8(c.selected));
            // Asked again while open: refused, the same dialog stays.
            EXPECT_EQ(fn(c.id, 0), 0);
            EXPECT_EQ(options_dialog_window(), d);
            click(d, 2);
        });
        EXPECT_EQ(fn(c.id, 0), 1);
        EXPECT_TRUE(seen);
    }
}

// "Ayarlar..." of each bar's popup opens the dialog at the Display row,
// not at the row shown last.
TEST_F(OptionsDialogTest, EachBarsPopupOpensTheDialogAtTheDisplayRow)
{
    set_groups(1);
    int display_options = -1;
    run(0, [&](QDialog*) { display_options = options_category_row_of(420); });
    ASSERT_GT(display_options, 0);
    for (int bar : {BAR_SWITCHBAR, BAR_TOOLBAR, BAR_TREEBAR}) {
        SCOPED_TRACE(bar);
        // Last shown: the Display group's own child, then a row elsewhere.
        for (int last : {display_options, 3}) {
            opt_set(OPT_OPTIONS_CATEGORY, last);
            QString selected;
            bool seen = false;
            QTimer::singleShot(0, [&] {
                QDialog* d = options_dialog_window();
                if (!d)
                    return;
                seen = true;
                selected = selected_caption(d);
                click(d, 2);
            });
            EXPECT_EQ(bar_popup_command(bar, 7020), 1);
            test_drain_events();
            EXPECT_TRUE(seen);
            EXPECT_EQ(selected, QString::fromUtf8("Görünüm")) << last;
        }
    }
}

// The Options command opens at the page its caller presets, as the
// file-type warning's link, the Urls List's settings and the bars' settings
// ask for it; without a preset (or with one that names no page) it opens at
// the row shown last.
TEST_F(OptionsDialogTest, TheOptionsCommandOpensAtThePageItsCallerPresets)
{
    FrameMenuCommandFn options = frame_menu_command(159);
    ASSERT_TRUE(options);
    const struct {
        const char* what;
        std::function<void()> ask;
        const char* selected;
    } cases[] = {
        {"the file-type warning's link", [] { frame_options_at(7, 0); }, "Yoksay"},
        {"the Urls List's settings", [] { frame_options_at(4, 0); }, "Yakalayıcı"},
        {"the switchbar's settings", [] { bar_popup_command(BAR_SWITCHBAR, 7020); }, "Görünüm"},
        {"no preset", [&] { options(159, 0); }, "Fare"},
        {"a preset past the pages", [] { frame_options_at(99, 0); }, "Fare"},
        {"a negative preset", [] { frame_options_at(-1, 0); }, "Fare"},
        // The command's lparam says who asks, and is no page: the toolbar
        // sends 3 (not Identd), a key 8 (not Servers), start-up 2.
        {"the toolbar's lparam", [&] { options(159, 3); }, "Fare"},
        {"a key's lparam", [&] { options(159, 8); }, "Fare"},
        {"start-up's lparam", [&] { options(159, 2); }, "Fare"},
        {"a preset used once", [&] { options(159, 7); }, "Fare"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_groups(0);
        opt_set(OPT_OPTIONS_CATEGORY, 3);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            seen = true;
            EXPECT_EQ(selected_caption(d), QString::fromUtf8(c.selected));
            click(d, 2);
        });
        c.ask();
        test_drain_events();
        EXPECT_TRUE(seen) << "the dialog did not open";
    }
}

// The toolbar's Options button and Alt+O open the dialog at the row shown
// last, as the menu item does, each time they are used.
TEST_F(OptionsDialogTest, TheToolbarButtonAndAltOOpenAtTheRowShownLast)
{
    ASSERT_EQ(toolbar_create(), 1);
    ASSERT_TRUE(toolbar_window);
    toolbar_window->setGeometry(0, 0, 980, 60);
    toolbar_window->show();
    toolbar_window->layout();
    const struct {
        const char* what;
        std::function<void()> ask;
    } cases[] = {
        {"the toolbar button",
         [] {
             ToolbarButton* b = toolbar_button_at(toolbar_index_of_name("options"));
             ASSERT_TRUE(b);
             QTest::mouseClick(toolbar_window, Qt::LeftButton, Qt::NoModifier, b->rect.center());
         }},
        {"Alt+O", [] { EXPECT_EQ(accel_dispatch('O', 1, 0), 1); }},
    };
    for (const auto& c : cases) {
        for (const char* last : {"Fare", "Yerel Bilgi"}) {
            SCOPED_TRACE(std::string(c.what) + " after " + last);
            set_groups(1);
            int row = -1;
            run(0, [&](QDialog* d) { row = rows(d).indexOf(QString::fromUtf8(last)); });
            ASSERT_GE(row, 0);
            opt_set(OPT_OPTIONS_CATEGORY, row);
            QString selected;
            bool seen = false;
            // The button and the key post the command: look until it opens.
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                QDialog* d = options_dialog_window();
                if (!d || seen)
                    return;
                seen = true;
                selected = selected_caption(d);
                click(d, 2);
            });
            look.start(5);
            c.ask();
            for (int i = 0; i < 400 && !seen; ++i)
                QTest::qWait(5);
            look.stop();
            test_drain_events();
            EXPECT_TRUE(seen) << "the dialog did not open";
            EXPECT_EQ(selected, QString::fromUtf8(last));
        }
    }
    delete toolbar_window.data();
    test_drain_events();
}

// The Connection page: Select is never shown; the page's buttons keep
// their mnemonics only while the page is shown.
TEST_F(OptionsDialogTest, TheConnectionPageShowsItsControlsWithTheirMnemonics)
{
    give_server();
    conn->stored_identity[0] = "Ad";
    conn->stored_identity[2] = "kisi";
    run(kOpenAtConnection, [&](QDialog* d) {
        EXPECT_EQ(dlg_text(d, 120), "Ad");
        EXPECT_EQ(dlg_text(d, 122), "kisi");
        EXPECT_EQ(dlg_text(d, 129), "Yerel");
        EXPECT_FALSE(dlg_item(d, 126)->isHidden());
        EXPECT_TRUE(dlg_item(d, 127)->isHidden());
        EXPECT_EQ(dlg_text(d, 126), "&Bağlan");
        // The first empty identity field has the focus.
        EXPECT_EQ(d->focusWidget(), dlg_item(d, 121));
        // Each label's mnemonic leads to its field.
        for (auto [label, field] : {std::pair{130, 120}, {131, 121}, {132, 122}, {133, 123}}) {
            auto* l = qobject_cast<QLabel*>(item(d, label));
            ASSERT_TRUE(l);
            EXPECT_EQ(l->buddy(), dlg_item(d, field)) << label;
            EXPECT_TRUE(l->text().contains('&')) << label;
        }
        list(d)->setCurrentRow(options_category_row_of(175));
        EXPECT_TRUE(dlg_item(d, 126)->isHidden());
        EXPECT_EQ(dlg_text(d, 126), "\x01" "Bağlan");
        EXPECT_EQ(dlg_text(d, 175), "&Deneme kutusu");
        // Typed text keeps its ampersand while hidden.
        EXPECT_EQ(dlg_text(d, 120), "Ad");
    });
}

// Connect with everything there reads the pages back, saves, and starts
// the connect on the edited connection.
TEST_F(OptionsDialogTest, ConnectWithEverythingThereAppliesAndSaves)
{
    give_server();
    run(kOpenAtConnection, [&](QDialog* d) {
        type(d, 120, "Ad Soyad");
        type(d, 121, "kisi@ornek.net");
        type(d, 122, "kisi");
        click(d, 126);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(probe.applies, 1);
    EXPECT_EQ(probe.cancels, 0);
    EXPECT_EQ(conn->stored_identity[2], "kisi");
    EXPECT_EQ(ini("kest", "nick"), "kisi");
    EXPECT_EQ(ini("kest", "user"), "Ad Soyad");
    EXPECT_EQ(beeps, 0);
    // The connect is under way (the link itself is the whole-program test's).
    EXPECT_TRUE(conn->connecting || conn->connected || conn->connect_timer_id != 0 || conn->lookup_handle != 0);
}

// OK with a nick typed on the Connection page: the status window of the
// connection that takes it (the edited one, or the one a new server window
// makes) names the new nick and the server in its caption at once, as the
// switchbar does; Cancel and an OK that changes nothing leave the caption.
TEST_F(OptionsDialogTest, TheStatusCaptionShowsTheNickOkGaveTheConnection)
{
    give_server();
    conn->stored_identity[0] = "Ad Soyad";
    conn->stored_identity[1] = "kisi@ornek.net";
    conn->stored_identity[2] = "birinci";
    conn_identity_copy(0, conn);
    // The status windows' records; their captions are what they were told.
    std::vector<WindowRecord*> records;
    auto status_of = [&records](Connection* c) {
        WindowRecord* r = win_record_new(1);
        r->type = kWinStatus;
        r->conn = c;
        records.push_back(r);
        return r;
    };
    static QWidget shown_status;
    conn_status_window_open = [](Connection* c) -> QWidget* {
        WindowRecord* r = win_record_new(1);
        r->type = kWinStatus;
        r->conn = c;
        return &shown_status;
    };
    std::map<Connection*, std::vector<std::string>> captions;
    int listener = 0;
    caption_changed.add_once(listener, 0, [&captions](WindowRecord* r, const std::string& t) {
        captions[r->conn].push_back(t);
    });
    status_of(conn);
    conn_update_status_title(conn);
    ASSERT_NE(captions[conn].back().find("birinci"), std::string::npos) << captions[conn].back();

    struct Case {
        const char* name;
        QString nick;
        int command;        // 1 OK, 2 Cancel
        bool fresh_window;  // the new-server-window box ticked
        const char* shown;  // the nick the caption names afterwards
        bool changes;       // the caption is set again
    } const cases[] = {
        {"OK with a new nick", "ikinci", 1, false, "ikinci", true},
        {"OK with the same nick again", "ikinci", 1, false, "ikinci", false},
        {"Cancel", "ucuncu", 2, false, "ikinci", false},
        {"OK in a new server window", "dorduncu", 1, true, "dorduncu", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& [who, list] : captions)
            list.clear();
        run(kOpenAtConnection, [&](QDialog* d) {
            type(d, 122, c.nick);
            if (c.fresh_window)
                click(d, 125);
            click(d, c.command);
        });
        Connection* taker = c.fresh_window ? conn->next : conn;
        ASSERT_TRUE(conn_is_live(taker));
        EXPECT_EQ(taker->live_identity[2], c.shown);
        const std::string now = irc_status_caption(taker);
        EXPECT_NE(now.find(c.shown), std::string::npos) << now;
        EXPECT_NE(now.find("127.0.0.1"), std::string::npos) << now;
        if (c.changes) {
            ASSERT_FALSE(captions[taker].empty());
            EXPECT_EQ(captions[taker].back(), now);
        } else {
            EXPECT_TRUE(captions[taker].empty()) << captions[taker].front();
        }
        // The edited connection keeps its own nick when a new window took the typed one.
        if (c.fresh_window) {
            EXPECT_EQ(conn->live_identity[2], "ikinci");
        }
    }
    caption_changed.drop(listener);
    for (WindowRecord* r = win_list; r;) {
        WindowRecord* next = r->next;
        if (r->type == kWinStatus)
            win_record_free(r);
        r = next;
    }
}

// The invisible-mode box of a logged-on connection asks the server for the
// mode on the nick in use: the alternative nick when the main one was taken
// at the logon, as the server refuses a mode for another user's nick.
// Nothing is sent when the box is left, or clicked back to what it was.
TEST_F(OptionsDialogTest, InvisibleModeIsAskedForTheNickInUse)
{
    struct Case {
        const char* name;
        int nick_index;     // 0 the main nick in use, 1 the alternative
        const char* modes;  // the user modes the server gave
        int clicks;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"main nick, box cleared", 0, "[+i]", 1, {"MODE ana -i\n"}},
        {"alternative nick, box cleared", 1, "[+i]", 1, {"MODE yedek -i\n"}},
        {"alternative nick, box ticked", 1, "[+]", 1, {"MODE yedek +i\n"}},
        {"box left as it was", 1, "[+i]", 0, {}},
        {"box clicked twice", 1, "[+i]", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWire wire;
        ASSERT_TRUE(wire.ok());
        log_on(wire, c.nick_index, "");
        conn->user_modes = c.modes;
        opt_set(OPT_INVISIBLE_MODE, std::string(c.modes).find('i') != std::string::npos ? 1 : 0);
        run(kOpenAtConnection, [&](QDialog* d) {
            for (int i = 0; i < c.clicks; ++i)
                click(d, 124);
            click(d, 1);
        });
        EXPECT_EQ(wire.lines(), c.sent);
        conn->socket = -1;
        conn->connected = conn->registered = 0;
    }
}

// The nicks typed on the Connection page of a logged-on connection: the
// server is asked for a new nick only where the nick in use changes, by
// which of the connection's nicks is in use (the main one, the alternative
// one, or a third one, which a copy of the main nick can be); the fields
// are kept as the connection's nicks either way.
TEST_F(OptionsDialogTest, NicksTypedWhileLoggedOnAskForTheNickInUse)
{
    struct Case {
        const char* name;
        int nick_index;      // 0 main, 1 alternative, 2 third
        const char* third;   // the third nick
        QString nick, anick; // typed
        std::vector<std::string> sent;
        const char* main_after;
        const char* alt_after;
    };
    const Case cases[] = {
        {"main in use, main changed", 0, "", "ana2", "yedek2", {"NICK :ana2\n"}, "ana", "yedek2"},
        {"main in use, only the alternative changed", 0, "", "ana", "yedek2", {}, "ana", "yedek2"},
        {"alternative in use, alternative changed", 1, "", "ana2", "yedek2", {"NICK :yedek2\n"}, "ana2", "yedek"},
        {"alternative in use, only the main changed", 1, "", "ana2", "yedek", {}, "ana2", "yedek"},
        {"third holds the main nick, main changed", 2, "ana", "ana2", "yedek", {"NICK :ana2\n"}, "ana2", "yedek"},
        {"third holds the alternative, alternative changed", 2, "yedek", "ana", "yedek2", {"NICK :yedek2\n"}, "ana",
         "yedek2"},
        {"third holds another nick", 2, "gecici", "ana2", "yedek2", {}, "ana2", "yedek2"},
        {"third holds the main nick, nothing changed", 2, "ana", "ana", "yedek", {}, "ana", "yedek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWire wire;
        ASSERT_TRUE(wire.ok());
        log_on(wire, c.nick_index, c.third);
        const std::string in_use = conn_own_nick(conn);
        run(kOpenAtConnection, [&](QDialog* d) {
            type(d, 122, c.nick);
            type(d, 123, c.anick);
            click(d, 1);
        });
        EXPECT_EQ(wire.lines(), c.sent);
        // The nick in use changes when the server says so, not before.
        EXPECT_EQ(conn_own_nick(conn), in_use);
        EXPECT_EQ(conn->stored_identity[2], c.main_after);
        EXPECT_EQ(conn->stored_identity[3], c.alt_after);
        conn->socket = -1;
        conn->connected = conn->registered = 0;
    }
}

// A new server window that cannot be made: the error sound, the dialog
// stays open and nothing is read back.
TEST_F(OptionsDialogTest, ANewServerWindowThatCannotBeMadeKeepsTheDialogOpen)
{
    give_server();
    conn_status_window_open = [](Connection*) -> QWidget* { return nullptr; };
    run(kOpenAtConnection, [&](QDialog* d) {
        type(d, 120, "Ad Soyad");
        type(d, 121, "kisi@ornek.net");
        type(d, 122, "kisi");
        click(d, 125);
        for (int command : {126, 1}) {
            beeps = 0;
            click(d, command);
            EXPECT_TRUE(d->isVisible()) << command;
            EXPECT_EQ(beeps, 1) << command;
            EXPECT_EQ(probe.applies, 0) << command;
            EXPECT_TRUE(conn->stored_identity[2].empty()) << command;
            EXPECT_EQ(conn_list, conn);
            EXPECT_FALSE(conn->next);
        }
    });
}

// A server chosen on the Servers page while the connection waits to try
// its network again: the retries that follow walk the chosen server's
// network from that server on, not the network the connection gave up.
TEST_F(OptionsDialogTest, AServerChosenWhileARetryWaitsIsWhereTheRetriesGoOn)
{
    struct Case {
        const char* chosen;     // the server picked in the tree
        const char* next_host;  // where the retry after its failure goes
    } const cases[] = {
        {"Hedef bir", "h2.example"},
        {"Bozuk bir", "b2.example"},
    };
    pages_servers_install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        spit(servers_file(), "[servers]\n"
                             "n0=Bozuk birSERVER:b1.example:6667GROUP:Bozuk\n"
                             "n1=Bozuk ikiSERVER:b2.example:6667GROUP:Bozuk\n"
                             "n2=Hedef birSERVER:h1.example:6667GROUP:Hedef\n"
                             "n3=Hedef ikiSERVER:h2.example:6667GROUP:Hedef\n");
        for (std::string* set : {conn->stored_identity, conn->live_identity}) {
            set[0] = "Ad Soyad";
            set[1] = "kisi@ornek.net";
            set[2] = "kisi";
        }
        // The network Bozuk was tried at its second server, which failed too:
        // a retry waits.
        ASSERT_TRUE(servers_select_group("Bozuk", conn));
        conn_next_server(conn);
        ASSERT_EQ(conn->stored_identity[5], "b2.example");
        conn->waiting_retry = 1;
        run(kOpenAtServers, [&](QDialog* d) {
            auto* tree = qobject_cast<QTreeWidget*>(item(d, 141));
            ASSERT_TRUE(tree);
            const auto found = tree->findItems(QString::fromUtf8(c.chosen), Qt::MatchRecursive | Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            tree->setCurrentItem(found[0]);
            found[0]->setSelected(true);
            click(d, 142);
            click(d, 1);
        });
        EXPECT_EQ(conn->stored_identity[6], c.chosen);
        // The chosen server fails as well: the retry moves on.
        conn_next_server(conn);
        EXPECT_EQ(conn->stored_identity[5], c.next_host);
        conn->waiting_retry = 0;
        strlist_free(&conn->rotation_list);
    }
    pages_servers_uninstall();
}

// Whether the dialog holds a control with the id, asked without making it
// (a look-up through dlg_item makes the page the id belongs to).
bool made(QDialog* d, int id)
{
    for (QWidget* w : d->findChildren<QWidget*>()) {
        const QVariant v = w->property("controlId");
        if (v.isValid() && v.toInt() == id)
            return true;
    }
    return false;
}

// An opening makes only the page it shows; every other page is made and
// filled the first time it is shown, once per opening, and its filling
// marks nothing changed.
TEST_F(OptionsDialogTest, APageIsMadeAndFilledWhenFirstShownAndOnlyOnce)
{
    struct Case {
        int code;
        int shown;  // first control of the page the opening shows
    };
    const Case cases[] = {
        {kOpenAtConnection, 120}, {kOpenAtServers, 140}, {kOpenAtIdentd, 195},
        {kOpenAtDisplay, 460},    {kOpenAtDccIgnore, 573},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        set_groups(1);
        probe = Probe();
        run(c.code, [&](QDialog* d) {
            ASSERT_TRUE(made(d, c.shown));
            const OptionsCategory* categories = options_categories();
            for (int i = 0; i < kOptionsCategoryRows; ++i)
                if (categories[i].first_control != c.shown) {
                    EXPECT_FALSE(made(d, categories[i].first_control)) << categories[i].first_control;
                }
            EXPECT_EQ(probe.fills, 0);
            const int probe_row = options_category_row_of(175);
            list(d)->setCurrentRow(probe_row);
            EXPECT_EQ(probe.fills, 1);
            EXPECT_TRUE(dlg_item(d, 175)->isVisible());
            EXPECT_FALSE(options_control_changed(OptionsEdit(), 175)) << "filling is no change";
            // Away and back: the same page, not filled again.
            list(d)->setCurrentRow(options_category_row_of(c.shown));
            EXPECT_TRUE(dlg_item(d, 175)->isHidden());
            list(d)->setCurrentRow(probe_row);
            EXPECT_EQ(probe.fills, 1);
            EXPECT_TRUE(dlg_item(d, 175)->isVisible());
        });
        // The next opening fills it again.
        run(c.code, [&](QDialog* d) {
            list(d)->setCurrentRow(options_category_row_of(175));
            EXPECT_EQ(probe.fills, 2);
        });
    }
}

// OK reads back a page the user never went to as it was filled, so its
// setting keeps its value; Cancel makes no page it did not need.
TEST_F(OptionsDialogTest, OkKeepsTheSettingOfAPageNeverShown)
{
    for (int value : {0, 1}) {
        for (int ok : {0, 1}) {
            SCOPED_TRACE(std::to_string(value) + (ok ? " OK" : " Cancel"));
            probe = Probe();
            probe.value = value;
            run(kOpenAtConnection, [&](QDialog* d) {
                EXPECT_FALSE(made(d, 175));
                click(d, ok ? 1 : 2);
            });
            EXPECT_EQ(probe.value, value);
            EXPECT_EQ(probe.applies, ok);
            EXPECT_EQ(probe.fills, ok);
            EXPECT_EQ(probe.cancels, 1 - ok);
        }
    }
}

// A page that starts what other pages use is made and filled at every
// opening, shown or not, and once only.
TEST_F(OptionsDialogTest, APageFilledAtOpenIsFilledAtEveryOpeningThoughNotShown)
{
    OptionsPageDef early{175, &kProbeTemplate, probe_fill, probe_apply, probe_cancel, nullptr};
    early.fill_at_open = true;
    options_page_register(early);
    set_groups(1);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        run(kOpenAtDisplay, [&](QDialog* d) {
            EXPECT_EQ(probe.fills, opening);
            ASSERT_TRUE(made(d, 175));
            EXPECT_TRUE(dlg_item(d, 175)->isHidden());
            EXPECT_FALSE(made(d, 120));
            list(d)->setCurrentRow(options_category_row_of(175));
            EXPECT_TRUE(dlg_item(d, 175)->isVisible());
            EXPECT_EQ(probe.fills, opening);
        });
    }
}

// A page that reaches a control of a page not made yet finds it made and
// filled from the settings.
TEST_F(OptionsDialogTest, APageReachesAnotherPageNotShownYet)
{
    static int other_value = 0;
    static int other_fills = 0;
    static int read_from_other = -1;
    static const DlgControl kOther[] = {{195, kDlgCheck, "&Öteki", 0, 0, 100, 10}};
    static const DlgTemplate kOtherTemplate = {201, "", 110, 20, kOther, std::size(kOther)};
    options_page_register({195, &kOtherTemplate,
                           [](OptionsEdit& e) {
                               ++other_fills;
                               dlg_set_checked(e.dialog, 195, other_value);
                           },
                           nullptr, nullptr, nullptr});
    options_page_register({175, &kProbeTemplate, probe_fill, probe_apply, probe_cancel, [](OptionsEdit& e, int id) {
                               if (id != 175)
                                   return 0;
                               read_from_other = dlg_checked(e.dialog, 195);
                               return 1;
                           }});
    set_groups(1);
    for (int value : {1, 0}) {
        SCOPED_TRACE(value);
        other_value = value;
        other_fills = 0;
        read_from_other = -1;
        run(kOpenAtConnection, [&](QDialog* d) {
            list(d)->setCurrentRow(options_category_row_of(175));
            EXPECT_FALSE(made(d, 195));
            click(d, 175);
            EXPECT_EQ(read_from_other, value);
            EXPECT_EQ(other_fills, 1);
            EXPECT_TRUE(made(d, 195));
            EXPECT_TRUE(dlg_item(d, 195)->isHidden());
            EXPECT_TRUE(dlg_item(d, 175)->isVisible());
        });
    }
    options_page_unregister(195);
}

}  // namespace
