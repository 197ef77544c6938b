// OK on the Display Options and Messages pages changes the open windows at
// once: a new editbox-lines choice reaches the windows that have an
// editbox, and a change in text shaping wraps every window's lines again.
// An unchanged page leaves the windows as they are.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <string>
#include <string_view>

#include "app/bar_docking.h"
#include "app/frame_layout.h"
#include "app/frame_look.h"
#include "app/startup.h"
#include "app/window_wiring.h"
#include "display/bar_windows.h"
#include "app/window_open.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "display/font_fallback.h"
#include "display/window_queries.h"
#include "irc/link/connections.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "model/window_record.h"
#include "app/dialog_opener.h"
#include "options/options_page.h"
#include "options/pages_display.h"
#include "options/pages_irc.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"

namespace {

QPointer<QMainWindow> frame;

class OptionsRelayout : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_relayout"};
    SavedValues<MainSettings, int, int> saved{main_settings, lang_setting_utf, lang_setting_multibyte};
    int linking = fontlink_option();
    QDialog* dialog = nullptr;
    OptionsEdit edit;
    Connection* conn = nullptr;

    void SetUp() override
    {
        test_app();
        ASSERT_TRUE(settings.made());
        options_reset();
        test_frame_mdi(frame);
        app_wire_windows();
        app_wire_text_area();
        pages_display_install();
        pages_irc_install();
        dialog = new QDialog;
        for (int first : {420, 460, 480}) {
            const OptionsPageDef* def = options_page_find(first);
            ASSERT_TRUE(def && def->page_template) << first;
            dlg_template_register(*def->page_template);
            ASSERT_EQ(dlg_clone_page(*dialog, def->page_template->id), 0) << first;
        }
        edit.dialog = dialog;
        opt_set(OPT_EDITBOX_LINES, 0);
        conn = conn_new_with_status(conn_list);
        ASSERT_TRUE(conn_is_live(conn));
    }
    void TearDown() override
    {
        delete dialog;
        win_close_all();
        conn_free_all();
        test_drain_events();
        pages_irc_uninstall();
        pages_display_uninstall();
        fontlink_set_option(linking);
        options_reset();
    }
    WindowRecord* open(const std::string& name, int type, int subtype)
    {
        WindowOpenRequest request;
        request.name = name;
        request.type = type;
        request.subtype = subtype;
        request.conn = conn;
        WindowRecord* rec = win_record_of(win_open(request));
        test_drain_events();
        return rec;
    }
    // The page as the options dialog shows it and reads it back on OK.
    void ok(int first, const std::function<void()>& change)
    {
        const OptionsPageDef* def = options_page_find(first);
        def->fill(edit);
        change();
        def->apply(edit);
    }
    void select(int id, int index)
    {
        auto* c = qobject_cast<QComboBox*>(dlg_item(dialog, id));
        ASSERT_TRUE(c) << id;
        c->setCurrentIndex(index);
    }
    static bool all_wrapped(const WindowRecord* rec)
    {
        for (const StringNode* n = rec->lines; n; n = n->next)
            if (n->wrapWidth == 0)
                return false;
        return rec->lines != nullptr;
    }
};

TEST_F(OptionsRelayout, EditboxLinesReachEveryOpenWindowWithAnEditbox)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    WindowRecord* query = open("bob", kWinQuery, 1);
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(chan && query && status);
    // The query opens minimised: its box is made when it is first shown.
    ASSERT_TRUE(win_is_minimised(query->hwnd.get()));
    for (WindowRecord* rec : {chan, query, status}) {
        ASSERT_TRUE(rec->editbox.get() || (rec->editbox_later & 1)) << rec->name;
        ASSERT_EQ(rec->editbox_mode, 0) << rec->name;
    }
    const int one_line = chan->editbox->height();

    ok(420, [&] { select(425, 1); });
    EXPECT_EQ(opt(OPT_EDITBOX_LINES), 1);
    test_drain_events();
    for (WindowRecord* rec : {chan, query, status})
        EXPECT_EQ(rec->editbox_mode, 1) << rec->name;
    EXPECT_GT(chan->editbox->height(), one_line);
    // Shown now, the query's new box has the lines set while it was down.
    win_container(query->hwnd.get())->showNormal();
    test_drain_events();
    ASSERT_TRUE(query->editbox.get());
    EXPECT_EQ(query->editbox->height(), chan->editbox->height());

    // Back to one line; a window the user set apart since keeps its mode
    // only until the option changes again, and OK with the same choice
    // changes nothing.
    ok(420, [&] { select(425, 0); });
    test_drain_events();
    for (WindowRecord* rec : {chan, query, status})
        EXPECT_EQ(rec->editbox_mode, 0) << rec->name;
    query->editbox_mode = 2;
    ok(420, [] {});
    EXPECT_EQ(query->editbox_mode, 2);
    EXPECT_EQ(chan->editbox_mode, 0);
}

TEST_F(OptionsRelayout, ATextShapingChangeWrapsEveryWindowAgain)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(chan && status);
    for (WindowRecord* rec : {chan, status})
        print_line(rec->hwnd.get(), std::string_view("a line long enough to be cut into pieces by the window's width"),
                   kColorNormalText);
    test_drain_events();
    ASSERT_TRUE(all_wrapped(chan));
    ASSERT_TRUE(all_wrapped(status));

    // Nothing changed on the page: the cut lines stay as they were.
    ok(480, [] {});
    EXPECT_TRUE(all_wrapped(chan));
    EXPECT_TRUE(all_wrapped(status));

    struct Case {
        const char* name;
        int control;
    } cases[] = {{"UTF-8 display", 497}, {"font linking", 498}, {"multibyte display", 495}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(480, [&] { dlg_set_checked(dialog, c.control, !dlg_checked(dialog, c.control)); });
        EXPECT_FALSE(all_wrapped(chan));
        EXPECT_FALSE(all_wrapped(status));
        test_drain_events();
        EXPECT_TRUE(all_wrapped(chan));
        EXPECT_TRUE(all_wrapped(status));
    }
}

// The UTF-8 display setting changes how a window of another character set
// reads its caption as it changes its lines: a Turkish window's caption
// holding the own nick in UTF-8 kept the old reading until the caption
// changed for another reason.
TEST_F(OptionsRelayout, CaptionsReadByTheUtf8DisplaySettingAsTheLinesDo)
{
    WindowRecord* chan = open("#kest", kWinChannel, 0);
    ASSERT_TRUE(chan);
    chan->font_charset = 162;
    lang_setting_utf = 1;
    caption_set(chan, "#kest (\xc5\x9f\xc3\xbckr\xc3\xbc) \xfe");
    const QString letters = QString::fromUtf8("#kest (şükrü) ş");
    ASSERT_EQ(chan->hwnd->windowTitle(), letters);
    const struct {
        int utf;
        QString title;
    } cases[] = {{0, QString::fromUtf8("#kest (ÅŸÃ¼krÃ¼) ş")}, {1, letters}, {1, letters}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf);
        ok(480, [&] { dlg_set_checked(dialog, 497, c.utf); });
        EXPECT_EQ(lang_setting_utf, c.utf);
        EXPECT_EQ(chan->hwnd->windowTitle(), c.title);
        EXPECT_EQ(caption_get(chan), "#kest (\xc5\x9f\xc3\xbckr\xc3\xbc) \xfe") << "the bytes are kept";
    }
}

// A bar as the bars' code makes it: a plain widget with a size of its own.
class StandInBar : public QWidget {
public:
    QSize sizeHint() const override { return QSize(30, 26); }
};

TEST_F(OptionsRelayout, TheSwitchbarTakesItsNewSizeOnOk)
{
    SavedValues<QPointer<QMainWindow>> saved_frame{frame_window};
    frame_window = frame;
    opt_set(OPT_TOOLBAR_SHOWN, 0);
    opt_set(OPT_TREEBAR_SHOWN, 0);
    opt_set(OPT_SWITCHBAR_SHOWN, 1);
    opt_set(OPT_SWITCHBAR_BUTTON_HEIGHT, 29);
    opt_set(OPT_SWITCHBAR_AUTO_ROWS, 0);
    opt_set(OPT_SWITCHBAR_ROWS, 0);
    QPointer<QWidget> bar = new StandInBar;
    bar_set_window(BAR_SWITCHBAR, bar);
    frame_layout();
    const int small = bar->height();
    ASSERT_EQ(small, dock_switchbar_height());

    struct Case {
        const char* name;
        int control;
        int index;
    } cases[] = {{"large buttons", 466, 2}, {"three rows", 468, 3}, {"small buttons again", 466, 0}, {"one row", 468, 1}};
    int last = small;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(460, [&] { select(c.control, c.index); });
        EXPECT_EQ(bar->height(), dock_switchbar_height());
        EXPECT_NE(bar->height(), last);
        last = bar->height();
    }
    EXPECT_EQ(last, small);

    bar_set_window(BAR_SWITCHBAR, nullptr);
    delete bar;
}

}  // namespace
