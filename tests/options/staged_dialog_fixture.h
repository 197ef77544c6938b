// A fixture for the sub-dialogs that the options dialog's pages open: the
// options dialog is opened as a user opens it, a page is chosen from the
// category list, its button clicked and the sub-dialog answered with clicks
// and keys; the options dialog then ends with OK or Cancel.
#pragma once

#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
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
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "options/options_pages.h"
#include "options/page_connect.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

class StagedDialogFixture : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_staged"};
    SavedValues<MainSettings> saved{main_settings};
    Connection* conn = nullptr;
    inline static int beeps = 0;

    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        main_settings.servers_file = settings.path() + "servers.ini";
        spit(servers_file(), "[servers]\n"
                             "n0=Yerel sunucuSERVER:127.0.0.1:6667GROUP:Yerel\n"
                             "n1=Ağ birSERVER:irc.one.example:6667GROUP:Birinci\n"
                             "n2=Ağ iki SERVER:irc.two.example:6667GROUP:Birinci\n"
                             "n3=ÜçüncüSERVER:irc.three.example:6667GROUP:Ucuncu\n");
        options_reset();
        for (int p = 3; p <= 9; ++p)
            option_set_value(6, p, 1);
        conn = conn_new(nullptr);
        ASSERT_TRUE(conn);
        beeps = 0;
        beep_play_hook = [](int) { ++beeps; };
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
        test_drain_events();
    }

    // Opens the options dialog and runs `act` in it; cancelled afterwards
    // when `act` left it open.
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
        ASSERT_TRUE(seen) << "the options dialog did not open";
    }
    // Runs `answer` on the next modal dialog other than `over` that opens
    // while `act` runs; rejects it if it is still open afterwards. True when
    // one opened.
    static bool answer_modal(QWidget* over, const std::function<void()>& act,
                             const std::function<void(QDialog*)>& answer)
    {
        QDialog* seen = nullptr;
        QTimer::singleShot(0, [&] {
            auto* sub = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sub || sub == over)
                return;
            seen = sub;
            answer(sub);
            if (sub->isVisible())
                sub->reject();
        });
        act();
        return seen != nullptr;
    }
    // Shows the page and clicks its button; `answer` gets the dialog that
    // opens.
    static void open_small(QDialog* d, int page, int button, const std::function<void(QDialog*)>& answer)
    {
        show_page(d, page);
        EXPECT_TRUE(answer_modal(d, [&] { click(d, button); }, answer)) << "no dialog from button " << button;
    }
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
    static void click(QWidget* d, int control)
    {
        auto* b = qobject_cast<QAbstractButton*>(dlg_item(d, control));
        ASSERT_TRUE(b) << control;
        ASSERT_TRUE(b->isVisible()) << control;
        ASSERT_TRUE(b->isEnabled()) << control;
        if (qobject_cast<QCheckBox*>(b))
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        else
            QTest::mouseClick(b, Qt::LeftButton);
    }
    // Chooses a combo box entry as the user does: the list opened and the
    // entry taken with the keys.
    static void choose(QWidget* d, int control, int index)
    {
        auto* combo = qobject_cast<QComboBox*>(dlg_item(d, control));
        ASSERT_TRUE(combo) << control;
        ASSERT_LT(index, combo->count());
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index);
    }
    static std::string combo_text(QWidget* d, int control, int index)
    {
        auto* combo = qobject_cast<QComboBox*>(dlg_item(d, control));
        return combo && index < combo->count() ? combo->itemText(index).toStdString() : std::string("<none>");
    }
    static int combo_count(QWidget* d, int control)
    {
        auto* combo = qobject_cast<QComboBox*>(dlg_item(d, control));
        return combo ? combo->count() : -1;
    }
    // Replaces the text of an edit box with typed keys.
    static void type_lines(QWidget* d, int control, const QString& text)
    {
        auto* e = qobject_cast<QPlainTextEdit*>(dlg_item(d, control));
        ASSERT_TRUE(e) << control;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i)
                QTest::keyClick(e, Qt::Key_Return);
            QTest::keyClicks(e, lines[i]);
        }
    }
    static std::string edit_text(QWidget* d, int control)
    {
        auto* e = qobject_cast<QPlainTextEdit*>(dlg_item(d, control));
        return e ? e->toPlainText().toStdString() : std::string("<none>");
    }
    std::string ini(const char* section, const char* key)
    {
        std::string out;
        ini_read(section, key, "", out, 4150, main_ini_path);
        return out;
    }
};
