// The connection and IRC pages inside the options dialog as the program
// opens it: each page is reached from the category list, its controls are
// typed into and clicked, and OK must leave the values in the settings
// file while Cancel leaves the file and the running settings alone. The
// Servers page's editor is driven with keys, and the list it edits reaches
// the servers file only through OK.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QLabel>
#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/window_wiring.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "display/font_fallback.h"
#include "irc/link/net_settings.h"
#include "irc/lists/servers.h"
#include "irc/ssl/ssl_api.h"
#include "model/connection.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "options/drag_drop.h"
#include "options/options_pages.h"
#include "options/page_connect.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "irc/messages_fixture.h"

namespace {

class PagesInDialog : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_pagesdlg"};
    SavedValues<MainSettings, IdentSettings, ProxySettings, int, int> saved{
        main_settings, ident_settings, proxy_settings, lang_setting_utf, lang_setting_multibyte};
    int linking = fontlink_option();

    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        main_settings.servers_file = settings.path() + "servers.ini";
        spit(servers_file(), "[servers]\nn0=Yerel sunucuSERVER:127.0.0.1:6667GROUP:Yerel\n");
        options_reset();
        // Both groups open, so every row of these pages is listed.
        option_set_value(6, 3, 1);
        option_set_value(6, 4, 1);
        conn = conn_new(nullptr);
        ASSERT_TRUE(conn);
        beep_play_hook = [](int) {};
        options_dialog_install();
        page_connect_install();
        options_pages_install();
    }
    void TearDown() override
    {
        options_pages_uninstall();
        page_connect_uninstall();
        options_dialog_uninstall();
        conn_free_all();
        StringNode*& list = servers_list();
        strlist_free(&list);
        options_reset();
        fontlink_set_option(linking);
        test_drain_events();
    }

    void run(const std::function<void(QDialog*)>& act)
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
        options_dialog_open(0);
        test_drain_events();
        ASSERT_TRUE(seen) << "the dialog did not open";
    }
    // Shows the page from the category list, as a click on its row does.
    static void show_page(QDialog* d, int first_control)
    {
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
        ASSERT_TRUE(list);
        const int row = options_category_row_of(first_control);
        ASSERT_GE(row, 0) << first_control;
        QListWidgetItem* it = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(it).center());
        ASSERT_TRUE(dlg_item(d, first_control)->isVisible()) << first_control;
    }
    static void click(QDialog* d, int id)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, id));
        ASSERT_TRUE(b) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void type(QWidget* d, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(dlg_item(d, id));
        ASSERT_TRUE(e) << id;
        ASSERT_TRUE(e->isVisible()) << id;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    std::string ini(const char* section, const char* key)
    {
        std::string out;
        ini_read(section, key, "", out, 4150, main_ini_path);
        return out;
    }
    // Changes one control on several pages.
    void change_pages(QDialog* d)
    {
        show_page(d, 175);
        type(d, 182, "+7000");
        show_page(d, 195);
        type(d, 199, "OTHER");
        show_page(d, 310);
        click(d, 310);
        type(d, 312, "50");
        show_page(d, 230);
        click(d, 239);
    }

    Connection* conn = nullptr;
};

TEST_F(PagesInDialog, OkWritesEveryPageToTheSettingsFile)
{
    const int rejoin = opt(OPT_REJOIN_ON_KICK);
    const int flood = opt(OPT_FLOOD_PROTECTION);
    run([&](QDialog* d) {
        change_pages(d);
        click(d, 1);
    });
    EXPECT_EQ(ini("text", "defport"), "+7000");
    EXPECT_EQ(ini("ident", "system"), "OTHER");
    EXPECT_EQ(opt(OPT_FLOOD_BYTES), 100);
    EXPECT_EQ(opt(OPT_FLOOD_PROTECTION), !flood);
    EXPECT_EQ(opt(OPT_REJOIN_ON_KICK), !rejoin);
    // The option lines in the file hold the same values.
    EXPECT_EQ(ini("options", "n5"), options_line_text(5));
    EXPECT_EQ(ini("options", "n0"), options_line_text(0));
}

// Text typed into a multi-line box keeps its "&" while its page is hidden,
// so OK pressed on another page stores it as typed.
TEST_F(PagesInDialog, AnAmpersandInAHiddenPagesTextReachesTheSettings)
{
    option_set_value(6, 6, 1);  // the Mouse group, with Drag-drop, open
    run([&](QDialog* d) {
        show_page(d, 300);
        auto* rules = qobject_cast<QPlainTextEdit*>(dlg_item(d, 304));
        ASSERT_TRUE(rules);
        rules->setPlainText(QString::fromUtf8("\n*.txt:/echo $1 & $2-\n*.*:/dcc send $1 $2-"));
        show_page(d, 175);
        click(d, 1);
    });
    std::vector<std::string> stored;
    for (const StringNode* n = dragdrop_rules(0); n; n = n->next)
        stored.push_back(n->text);
    EXPECT_EQ(stored, (std::vector<std::string>{"*.txt:/echo $1 & $2-", "*.*:/dcc send $1 $2-"}));
    EXPECT_EQ(ini("dragdrop", "n0"), "*.txt:/echo $1 & $2-");
    dragdrop_set_rules(0, {"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"});
}

TEST_F(PagesInDialog, CancelLeavesTheFileAndTheRunningSettings)
{
    const std::string before_port = main_settings.default_port;
    const std::string n0 = options_line_text(0), n5 = options_line_text(5);
    const std::string file_before = slurp(main_ini_path);
    const std::string servers_before = slurp(servers_file());
    run([&](QDialog* d) {
        change_pages(d);
        show_page(d, 140);
        auto* tree = qobject_cast<QTreeWidget*>(dlg_item(d, 141));
        ASSERT_TRUE(tree);
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setSelected(true);
        click(d, 145);
        EXPECT_EQ(tree->topLevelItemCount(), 0);
        click(d, 2);
    });
    EXPECT_EQ(main_settings.default_port, before_port);
    EXPECT_EQ(options_line_text(0), n0);
    EXPECT_EQ(options_line_text(5), n5);
    EXPECT_EQ(slurp(main_ini_path), file_before);
    EXPECT_EQ(slurp(servers_file()), servers_before);
    EXPECT_EQ(servers_group_entries("Yerel").size(), 1u);
}

TEST_F(PagesInDialog, AServerAddedWithTheEditorIsPickedForTheConnection)
{
    run([&](QDialog* d) {
        show_page(d, 140);
        bool edited = false;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!editor || editor == d)
                return;
            edited = true;
            type(editor, 130, "Test");
            type(editor, 131, "127.0.0.2");
            type(editor, 132, "6697");
            type(editor, 133, "Deneme");
            auto* ok = qobject_cast<QAbstractButton*>(dlg_item(editor, 1));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        click(d, 143);
        EXPECT_TRUE(edited);
        auto* tree = qobject_cast<QTreeWidget*>(dlg_item(d, 141));
        ASSERT_TRUE(tree && tree->currentItem());
        EXPECT_EQ(tree->currentItem()->text(0), "Test");
        click(d, 142);
        // Select goes back to the Connection page, which shows the choice.
        EXPECT_TRUE(dlg_item(d, 120)->isVisible());
        EXPECT_FALSE(dlg_item(d, 141)->isVisible());
        EXPECT_EQ(dlg_text(d, 129), "Deneme: Test");
        click(d, 1);
    });
    EXPECT_EQ(servers_group_entries("Deneme"), std::vector<std::string>{"TestSERVER:127.0.0.2:6697GROUP:Deneme"});
    EXPECT_EQ(conn->stored_identity[5], "127.0.0.2");
    EXPECT_EQ(conn->stored_identity[7], "Deneme");
    EXPECT_EQ(ini("text", "network"), "Deneme");
}

TEST_F(PagesInDialog, SkippingTheMessageOfTheDayWarnsWhenTicked)
{
    int warnings = 0;
    QString text;
    // What each warning shows: the message, one button, nothing to type.
    std::vector<int> edits, buttons;
    std::vector<bool> message, fits;
    run([&](QDialog* d) {
        show_page(d, 260);
        auto* box = qobject_cast<QCheckBox*>(dlg_item(d, 264));
        ASSERT_TRUE(box);
        // Ticked twice (a warning each time), cleared once (none).
        for (bool expect_warning : {!box->isChecked(), box->isChecked(), !box->isChecked()}) {
            bool warned = false;
            QTimer::singleShot(0, [&] {
                QWidget* w = QApplication::activeModalWidget();
                if (!w || w == d)
                    return;
                warned = true;
                ++warnings;
                text = w->windowTitle();
                int shown_edits = 0, shown_buttons = 0;
                bool said = false;
                for (QLineEdit* e : w->findChildren<QLineEdit*>())
                    shown_edits += e->isVisible() ? 1 : 0;
                for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                    shown_buttons += b->isVisible() ? 1 : 0;
                for (QLabel* l : w->findChildren<QLabel*>())
                    said = said || (l->isVisible() && l->text().contains("/motd"));
                edits.push_back(shown_edits);
                buttons.push_back(shown_buttons);
                message.push_back(said);
                // The whole message on the screen, not one line wider than it.
                const QRect screen = w->screen() ? w->screen()->availableGeometry() : QRect();
                fits.push_back(screen.isValid() && w->frameGeometry().width() <= screen.width());
                if (auto* dlg = qobject_cast<QDialog*>(w))
                    dlg->reject();
            });
            click(d, 264);
            test_drain_events();
            EXPECT_EQ(warned, expect_warning);
        }
        click(d, 1);
    });
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(text, "Kest");
    EXPECT_EQ(edits, (std::vector<int>{0, 0}));
    EXPECT_EQ(buttons, (std::vector<int>{1, 1}));
    EXPECT_EQ(message, (std::vector<bool>{true, true}));
    EXPECT_EQ(fits, (std::vector<bool>{true, true}));
    EXPECT_EQ(opt(static_cast<OptionId>(option_id(1, 10))), 1);
}

TEST_F(PagesInDialog, LanguageSwitchesAreSavedTogether)
{
    run([&](QDialog* d) {
        show_page(d, 480);
        for (int id : {494, 495, 496, 497, 498})
            dlg_set_checked(d, id, 0);
        click(d, 494);
        // Converting JIS ticks the multibyte display and editbox with it.
        EXPECT_TRUE(dlg_checked(d, 495));
        EXPECT_TRUE(dlg_checked(d, 496));
        EXPECT_FALSE(dlg_checked(d, 497));
        click(d, 1);
    });
    EXPECT_EQ(ini("language", "sjis"), "1");
    EXPECT_EQ(ini("language", "multibyte"), "1");
    EXPECT_EQ(ini("language", "mbed"), "1");
    EXPECT_EQ(ini("language", "utf"), "0");
    EXPECT_EQ(ini("language", "linking"), "0");
    EXPECT_EQ(lang_setting_utf, 0);
    EXPECT_EQ(lang_setting_multibyte, 1);
}

// Shows in turn each page the dialog's list does not hide and runs `check`
// on it with the page's name; answers the pages shown (-1 without a list).
int each_shown_page(QDialog* d, const std::function<void(const std::string& page)>& check)
{
    auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
    if (!list) {
        ADD_FAILURE() << "no page list";
        return -1;
    }
    int pages = 0;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* it = list->item(row);
        if (it->isHidden())
            continue;
        list->setCurrentRow(row);
        ++pages;
        check(it->text().toStdString());
    }
    return pages;
}

} // namespace

// A label shows its "&" as a mnemonic only with a buddy; on every page, no
// shown label may carry a lone "&" without one.
TEST_F(PagesInDialog, NoPageLabelShowsALiteralAmpersand)
{
    run([&](QDialog* d) {
        const int pages = each_shown_page(d, [&](const std::string& page) {
            for (QLabel* label : d->findChildren<QLabel*>()) {
                if (!label->isVisible())
                    continue;
                QString text = label->text();
                text.replace(QStringLiteral("&&"), QString());
                if (text.contains(QLatin1Char('&'))) {
                    EXPECT_TRUE(label->buddy()) << page << ": " << label->text().toStdString();
                }
            }
        });
        EXPECT_GT(pages, 10);
    });
}

// A click lands on the control under the pointer: on every page, no frame
// or group drawn around controls takes the click meant for a box, a button
// or a field inside it.
TEST_F(PagesInDialog, EveryShownControlTakesTheClickOnItsMiddle)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    run([&](QDialog* d) {
        int controls = 0;
        const int pages = each_shown_page(d, [&](const std::string& page) {
            for (QWidget* w : d->findChildren<QWidget*>()) {
                const bool takes_clicks = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                          qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w);
                if (!takes_clicks || !w->isVisible() || !w->isEnabled() || w->parentWidget() != d)
                    continue;
                ++controls;
                QWidget* top = d->childAt(w->mapTo(d, w->rect().center()));
                EXPECT_TRUE(top == w || w->isAncestorOf(top))
                    << page << ": " << w->property("controlId").toInt() << " covered by "
                    << (top ? top->metaObject()->className() : "nothing") << " "
                    << (top ? top->property("controlId").toInt() : 0);
            }
        });
        EXPECT_GT(pages, 20);
        EXPECT_GT(controls, 100);
    });
}

// A label's mnemonic leads to the field it names: the one beside it on its
// row, or just under it; never to a field of another row.
TEST_F(PagesInDialog, EveryLabelsMnemonicLeadsToTheFieldBesideIt)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    run([&](QDialog* d) {
        int labels = 0;
        each_shown_page(d, [&](const std::string& page) {
            for (QLabel* label : d->findChildren<QLabel*>()) {
                QWidget* field = label->buddy();
                QString text = label->text();
                text.replace(QStringLiteral("&&"), QString());
                if (!label->isVisible() || !field || !field->isVisible() || !text.contains(QLatin1Char('&')))
                    continue;
                ++labels;
                const QRect l(label->mapTo(d, QPoint(0, 0)), label->size());
                const QRect f(field->mapTo(d, QPoint(0, 0)), field->size());
                const bool beside = f.left() >= l.left() && f.top() <= l.center().y() && f.bottom() >= l.center().y();
                const bool under = f.top() >= l.top() && f.top() <= l.bottom() + l.height() && f.left() < l.right();
                EXPECT_TRUE(beside || under)
                    << page << ": " << label->text().toStdString() << " leads to "
                    << field->property("controlId").toInt();
            }
        });
        EXPECT_GT(labels, 20);
    });
}

// The Mouse page's fields are walked with Tab from top to bottom, and each
// label's letter (Alt+letter) reaches its own field.
TEST_F(PagesInDialog, TheMousePageIsWalkedDownItsColumn)
{
    option_set_value(6, 6, 1);
    run([&](QDialog* d) {
        show_page(d, 375);
        auto* first = dlg_item(d, 383);
        ASSERT_TRUE(first);
        first->setFocus();
        std::vector<int> order{383};
        for (int i = 0; i < 5; ++i) {
            QWidget* at = d->focusWidget();
            ASSERT_TRUE(at);
            QTest::keyClick(at, Qt::Key_Tab);
            order.push_back(d->focusWidget() ? d->focusWidget()->property("controlId").toInt() : 0);
        }
        EXPECT_EQ(order, (std::vector<int>{383, 384, 386, 387, 388, 385}));
        const struct {
            int label;
            int field;
        } rows[] = {{376, 383}, {377, 384}, {378, 386}, {379, 387}, {380, 388}, {381, 385}};
        for (const auto& r : rows) {
            auto* label = qobject_cast<QLabel*>(dlg_item(d, r.label));
            ASSERT_TRUE(label) << r.label;
            EXPECT_EQ(label->buddy(), dlg_item(d, r.field)) << label->text().toStdString();
        }
    });
}

namespace {

// A control's place in the dialog.
QRect place_in(QDialog* d, QWidget* w)
{
    return QRect(w->mapTo(d, QPoint(0, 0)), w->size());
}

}  // namespace

// Tab walks every page in reading order: from one stop to the next it goes
// down its column, along its row to the right, or over to a column further
// right; never back up the same column or back left along the same row.
TEST_F(PagesInDialog, EveryPageIsWalkedWithTabInReadingOrder)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    run([&](QDialog* d) {
        int steps = 0;
        const int pages = each_shown_page(d, [&](const std::string& page) {
            std::vector<QWidget*> stops;
            for (QWidget* w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain()) {
                if (w->parentWidget() != d || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) ||
                    qobject_cast<QRadioButton*>(w))
                    continue;
                const int id = w->property("controlId").toInt();
                if (id == 101 || id == 1 || id == 2 || id == 9)
                    continue;
                stops.push_back(w);
            }
            for (std::size_t i = 1; i < stops.size(); ++i) {
                const QRect a = place_in(d, stops[i - 1]);
                const QRect b = place_in(d, stops[i]);
                const bool same_row = std::abs(b.center().y() - a.center().y()) <= a.height() / 2;
                const bool back_up = !same_row && b.center().y() < a.center().y() && b.left() <= a.left();
                const bool back_left = same_row && b.left() < a.left();
                ++steps;
                EXPECT_FALSE(back_up || back_left)
                    << page << ": Tab goes from " << stops[i - 1]->property("controlId").toInt() << " back to "
                    << stops[i]->property("controlId").toInt();
            }
        });
        EXPECT_GT(pages, 20);
        EXPECT_GT(steps, 100);
    });
}

// A text the settings file holds in the old Turkish code page (a hand-made
// or older file) is not valid UTF-8; OK with the field left alone keeps its
// bytes as they were, where it wrote stand-in signs over every Turkish
// letter. A field the user typed into takes what was typed.
TEST_F(PagesInDialog, OkKeepsTheBytesOfATextFieldLeftAlone)
{
    const std::string quit = "Ho\xFE\xE7" "a kal\xFDn \xDDyi g\xFCnler";  // cp1254
    const std::string finger = "Parmak \xDDzi";
    const struct {
        bool type;
        std::string want_quit;
    } cases[] = {{false, quit}, {true, "elle yazildi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        main_settings.quit_message = quit;
        main_settings.finger_text = finger;
        ini_write("text", "quit", quit.c_str(), main_ini_path);
        run([&](QDialog* d) {
            show_page(d, 480);
            if (c.type)
                type(d, 493, QString::fromStdString(c.want_quit));
            click(d, 1);
        });
        EXPECT_EQ(main_settings.quit_message, c.want_quit);
        EXPECT_EQ(main_settings.finger_text, finger);
        EXPECT_EQ(ini("text", "quit"), c.want_quit);
        EXPECT_EQ(ini("text", "finger"), finger);
    }
    // So do the drag-and-drop rules of the page shown.
    option_set_value(6, 6, 1);  // the Mouse group, with Drag-drop, open
    const std::vector<std::string> rules = {"*\xFE\xF0*.txt:/echo -a \xFE\xFEk $2-", "*.*:/dcc send $1 $2-"};
    dragdrop_set_rules(0, rules);
    run([&](QDialog* d) {
        show_page(d, 300);
        click(d, 1);
    });
    std::vector<std::string> stored;
    for (const StringNode* n = dragdrop_rules(0); n; n = n->next)
        stored.push_back(n->text);
    EXPECT_EQ(stored, rules);
    EXPECT_EQ(ini("dragdrop", "n0"), rules[0]);
    dragdrop_set_rules(0, {"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"});
}

// Tab from the category list goes into the page shown beside it, and
// Shift+Tab from the page's first control comes back to the list; the
// buttons follow the page and come before the list.
TEST_F(PagesInDialog, TabLeadsFromTheCategoryListIntoTheShownPage)
{
    const struct {
        int page, first, end;  // the page's controls run from first to end - 1
    } cases[] = {{175, 175, 190}, {230, 230, 260}, {310, 310, 335}};
    run([&](QDialog* d) {
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto* list = dlg_item(d, 101);
        ASSERT_TRUE(list);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.page);
            show_page(d, c.page);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Tab);
            QWidget* into = QApplication::focusWidget();
            ASSERT_TRUE(into);
            const int id = into->property("controlId").toInt();
            EXPECT_TRUE(id >= c.first && id < c.end) << "Tab went to " << id;
            QTest::keyClick(into, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), list);
            QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->property("controlId").toInt(), 9) << "Help comes before the list";
        }
    });
}

// A box of several lines on a page (the drag-and-drop rules, the
// firewall's masks) lets Tab and Shift+Tab walk on to the neighbouring
// controls as every other field does: neither key leaves a tab in the text.
TEST_F(PagesInDialog, TabLeavesABoxOfSeveralLinesAndTypesNothingIntoIt)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    const struct {
        int page, box;
    } cases[] = {{300, 304}, {210, 223}};
    run([&](QDialog* d) {
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.box);
            show_page(d, c.page);
            auto* box = qobject_cast<QPlainTextEdit*>(dlg_item(d, c.box));
            ASSERT_TRUE(box);
            const QString before = box->toPlainText();
            for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
                box->setFocus();
                box->moveCursor(QTextCursor::End);
                ASSERT_EQ(QApplication::focusWidget(), box);
                QTest::keyClick(box, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                EXPECT_NE(QApplication::focusWidget(), box) << "the focus stays in the box";
                EXPECT_EQ(box->toPlainText(), before);
            }
        }
    });
}

// The radio buttons of a page are one choice: a click or the letter of the
// chosen button keeps it chosen (a choice is never left empty), and the
// arrow keys move the choice to the neighbouring button of the same group.
TEST_F(PagesInDialog, ARadioChoiceIsNeverEmptiedAndMovesWithTheArrows)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    const struct {
        int page;
        std::vector<int> group;
        bool arrows;  // false where the next button asks first (auto-get)
    } groups[] = {
        {160, {169, 170}, true},
        {500, {501, 503, 502}, false},
        {500, {509, 510, 512}, true},
        {300, {302, 303}, true},
    };
    run([&](QDialog* d) {
        for (const auto& g : groups) {
            show_page(d, g.page);
            auto chosen = [&] {
                std::vector<int> on;
                for (int id : g.group)
                    if (dlg_checked(d, id))
                        on.push_back(id);
                return on;
            };
            std::vector<int> on = chosen();
            ASSERT_EQ(on.size(), 1u) << g.page;
            auto* radio = qobject_cast<QRadioButton*>(dlg_item(d, on[0]));
            ASSERT_TRUE(radio);

            QTest::mouseClick(radio, Qt::LeftButton);
            EXPECT_EQ(chosen(), on) << on[0] << ": a click on the chosen button";
            QTest::mouseClick(radio, Qt::LeftButton);
            EXPECT_EQ(chosen(), on) << on[0] << ": a second click";
            const QString text = radio->text();
            const int amp = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(amp, 0) << on[0];
            QTest::keyClick(d, text.at(amp + 1).toLower().unicode(), Qt::AltModifier);
            EXPECT_EQ(chosen(), on) << on[0] << ": its letter";
            if (!g.arrows)
                continue;

            // The neighbour on the right (or, from the last, on the left).
            int neighbour = 0;
            for (int id : g.group)
                if (id != on[0] && dlg_item(d, id)->x() > radio->x() &&
                    (!neighbour || dlg_item(d, id)->x() < dlg_item(d, neighbour)->x()))
                    neighbour = id;
            const bool right = neighbour != 0;
            if (!right)
                for (int id : g.group)
                    if (id != on[0] && (!neighbour || dlg_item(d, id)->x() > dlg_item(d, neighbour)->x()))
                        neighbour = id;
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            radio->setFocus();
            QTest::keyClick(radio, right ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_EQ(chosen(), std::vector<int>{neighbour}) << on[0] << ": an arrow key";
            // Each button of the group, clicked, is the one choice.
            for (int id : g.group) {
                QTest::mouseClick(dlg_item(d, id), Qt::LeftButton);
                EXPECT_EQ(chosen(), std::vector<int>{id}) << id << ": clicked";
            }
        }
    });
}

// A small dialog that a page opens stands over the page area, 10 pixels
// higher than its middle, leaving the category list in sight; each of the
// buttons that open one does so.
TEST_F(PagesInDialog, ASubDialogStandsOverThePageArea)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    const struct {
        int page;
        int button;
    } openers[] = {{440, 447}, {440, 449}, {420, 430}, {175, 183}};
    run([&](QDialog* d) {
        for (const auto& o : openers) {
            show_page(d, o.page);
            QWidget* area = dlg_item(d, 102);
            ASSERT_TRUE(area);
            const QPoint middle = area->mapToGlobal(area->rect().center());
            QRect placed;
            QTimer::singleShot(0, [&] {
                if (auto* sub = qobject_cast<QDialog*>(QApplication::activeModalWidget()); sub && sub != d) {
                    placed = sub->frameGeometry();
                    sub->reject();
                }
            });
            click(d, o.button);
            ASSERT_FALSE(placed.isNull()) << o.button << ": no dialog opened";
            EXPECT_LE(std::abs(placed.center().x() - middle.x()), 1) << o.button;
            EXPECT_LE(std::abs(placed.center().y() - (middle.y() - 10)), 1) << o.button;
        }
    });
}

// The connection page's SSL button is open to the user only when the program
// itself can speak SSL: it follows the libraries the links load, found or
// not, each time the page is shown.
TEST_F(PagesInDialog, TheSslButtonFollowsWhetherTheLibrariesLoad)
{
    const char* saved = ssl_library_names[0];
    ssl_unload();
    ssl_library_names[0] = "libkest-no-such-crypto.so.3";
    run([&](QDialog* d) {
        show_page(d, 175);
        EXPECT_FALSE(dlg_item(d, 186)->isEnabled()) << "no SSL libraries, no SSL settings";
        EXPECT_TRUE(dlg_item(d, 184)->isEnabled()) << "the page's other buttons stay open";
    });
    ssl_library_names[0] = saved;
    ssl_unload();
    run([&](QDialog* d) {
        show_page(d, 175);
        EXPECT_TRUE(dlg_item(d, 186)->isEnabled());
        show_page(d, 195);
        show_page(d, 175);
        EXPECT_TRUE(dlg_item(d, 186)->isEnabled()) << "shown again";
    });
    EXPECT_EQ(ssl_available(), 1);
}

// ---- The IRC page and the channels it governs ----

namespace {

// A connection with a channel "#c" fed real server lines, and the options
// dialog as the program opens it.
class IrcPageOnChannels : public chat_test::ChatTest {
protected:
    void SetUp() override
    {
        test_app();
        app_wire_windows();
        app_wire_text_area();
        chat_test::ChatTest::SetUp();
        option_set_value(6, 4, 1);  // the IRC group open
        options_dialog_install();
        page_connect_install();
        options_pages_install();
    }
    void TearDown() override
    {
        options_pages_uninstall();
        page_connect_uninstall();
        options_dialog_uninstall();
        chat_test::ChatTest::TearDown();
    }
    // Opens the dialog at the IRC page, clicks the box and ends with `end`.
    void click_box(int box, int end)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            seen = true;
            auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
            ASSERT_TRUE(list);
            const int row = options_category_row_of(230);
            ASSERT_GE(row, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, box));
            ASSERT_TRUE(b && b->isVisible()) << box;
            QTest::mouseClick(b, Qt::LeftButton);
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(d, end)), Qt::LeftButton);
        });
        options_dialog_open(0);
        chat_test::pump();
        ASSERT_TRUE(seen) << "the dialog did not open";
    }
    std::string caption() const { return chan->hwnd->windowTitle().toStdString(); }
};

// Hiding the channel key takes it out of the channel's caption as soon as
// OK is pressed, and showing it puts it back; Cancel changes nothing.
TEST_F(IrcPageOnChannels, TheChannelKeyLeavesAndComesBackToTheCaptionAtOnce)
{
    option_set_value(7, 6, 0);
    feed(":x!u@h MODE #c +ntk sifre");
    ASSERT_NE(caption().find("[+ntk sifre]"), std::string::npos) << caption();
    const struct {
        int end;
        int hidden;  // the option afterwards
        const char* shown;
    } steps[] = {
        {1, 1, "[+ntk]"},        // ticked, OK
        {2, 1, "[+ntk]"},        // cleared, Cancel
        {1, 0, "[+ntk sifre]"},  // cleared, OK
        {1, 1, "[+ntk]"},        // and once more
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.shown);
        click_box(241, s.end);
        EXPECT_EQ(option_value(7, 6, -1), s.hidden);
        EXPECT_NE(caption().find(s.shown), std::string::npos) << caption();
        EXPECT_EQ(caption().find("sifre") != std::string::npos, !s.hidden) << caption();
    }
    // A key set while hidden stays hidden; a channel without modes keeps none.
    feed(":x!u@h MODE #c +k yeni");
    EXPECT_EQ(caption().find("yeni"), std::string::npos) << caption();
    feed(":x!u@h MODE #c -ntk yeni");
    click_box(241, 1);
    EXPECT_EQ(caption().find("[+"), std::string::npos) << caption();
}

// The multi-server dialog's boxes for the channel and query captions (the
// network, the own nick) change the captions of the open windows as soon as
// OK is pressed, as the switchbar's labels change; Cancel changes none.
TEST_F(IrcPageOnChannels, TheCaptionBoxesChangeTheOpenCaptionsAtOnce)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);  // every group of the dialog open
    WindowRecord* query = open("a", kWinQuery, kQueryPrivate);
    ASSERT_NE(query, nullptr);
    // What the options' OK copies into a connection that is not linked.
    conn->stored_identity[2] = "me";
    conn->stored_identity[5] = "srv";
    feed(":x!u@h JOIN #c");
    win_update_title(query, nullptr);
    auto title = [](WindowRecord* w) { return w->hwnd->windowTitle().toStdString(); };
    ASSERT_EQ(title(chan), "#c (srv, me) [4]");
    ASSERT_EQ(title(query), "a (srv, me)");
    const struct {
        bool network, nick;
        int end;
        const char* chan;
        const char* query;
    } steps[] = {
        {false, false, 1, "#c [4]", "a"},
        {true, true, 2, "#c [4]", "a"},  // Cancel
        {true, false, 1, "#c (srv) [4]", "a (srv)"},
        {false, true, 1, "#c (me) [4]", "a (me)"},
        {true, true, 1, "#c (srv, me) [4]", "a (srv, me)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chan);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QDialog* d = options_dialog_window();
            if (!d)
                return;
            auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
            ASSERT_TRUE(list);
            const int row = options_category_row_of(420);
            ASSERT_GE(row, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            QTimer::singleShot(0, [&] {
                auto* sub = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!sub || sub == d)
                    return;
                seen = true;
                for (const auto& [box, on] : {std::pair{106, step.network}, std::pair{105, step.nick}}) {
                    auto* b = qobject_cast<QAbstractButton*>(dlg_item(sub, box));
                    ASSERT_TRUE(b) << box;
                    if (b->isChecked() != on)
                        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                }
                QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(sub, 1)), Qt::LeftButton);
            });
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(d, 432)), Qt::LeftButton);
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg_item(d, step.end)), Qt::LeftButton);
        });
        options_dialog_open(0);
        chat_test::pump();
        ASSERT_TRUE(seen) << "the multi-server dialog did not open";
        EXPECT_EQ(title(chan), step.chan);
        EXPECT_EQ(title(query), step.query);
    }
}

}  // namespace

// Every field of every page says what it holds: a label names it (the
// label's buddy), or the box it belongs to stands beside it on its row or
// just above it.
TEST_F(PagesInDialog, EveryFieldOfAPageIsNamedByALabelOrItsBox)
{
    for (int slot = 3; slot <= 9; ++slot)
        option_set_value(6, slot, 1);
    run([&](QDialog* d) {
        int fields = 0;
        each_shown_page(d, [&](const std::string& page) {
            for (QWidget* w : d->findChildren<QWidget*>()) {
                const bool field = qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                   (qobject_cast<QLineEdit*>(w) && w->parentWidget() == d);
                if (!field || !w->isVisible() || w->parentWidget() != d)
                    continue;
                ++fields;
                bool named = false;
                for (QLabel* l : d->findChildren<QLabel*>())
                    named = named || (l->isVisible() && l->buddy() == w && !l->text().trimmed().isEmpty());
                const QRect f(w->mapTo(d, QPoint(0, 0)), w->size());
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
                    if (!b->isVisible() || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)))
                        continue;
                    const QRect r(b->mapTo(d, QPoint(0, 0)), b->size());
                    const bool beside = r.right() <= f.left() && r.top() <= f.center().y() && r.bottom() >= f.center().y();
                    const bool above = r.bottom() <= f.top() && f.top() - r.bottom() <= r.height() &&
                                       r.left() <= f.right() && r.right() >= f.left();
                    named = named || beside || above;
                }
                EXPECT_TRUE(named) << page << ": " << w->property("controlId").toInt() << " "
                                   << w->metaObject()->className();
            }
        });
        EXPECT_GT(fields, 40);
    });
}
