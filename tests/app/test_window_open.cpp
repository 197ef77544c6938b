// Opening and closing windows by type.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QMdiArea>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "app/mdi_client.h"
#include "app/mdi_arrange.h"
#include "app/window_open.h"
#include "bars/switchbar.h"
#include "model/nick_list.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "display/child_controls.h"
#include "display/draw.h"
#include "display/list_box.h"
#include "display/nick_list.h"
#include "core/ini.h"
#include "core/options.h"
#include "irc/dispatch/outgoing_notes.h"
#include "platform/platform_utils.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/hook_guard.h"

// Shared set-up of the window tests (test_window_record.cpp).

namespace {

class WindowOpenTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
    // Placements and editbox settings are read from and written to a
    // settings folder of the test's own.
    TempSettingsDir settings_{"kest_winopen_"};
protected:
    void SetUp() override { window_test_reset(); }
    void TearDown() override { window_test_reset(); }
};

// The steps the test's window kinds ran, each with its window's name.
std::vector<std::string> kind_trace;

std::function<void(WindowRecord*)> noting_step(const char* step)
{
    return [step](WindowRecord* rec) { kind_trace.push_back(std::string(step) + " " + rec->name); };
}

int editbox_count(WindowRecord* r)
{
    return (r->editbox.get() ? 1 : 0) + (r->editbox2.get() ? 1 : 0);
}

TEST_F(WindowOpenTest, EveryTypeGetsItsClassAndControls)
{
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    struct Case {
        const char* name;
        int type;
        int subtype;
        int custom_list;      // custom request: list box (1) or side list width (2)
        int custom_editbox;   // custom request: editbox kind
        const char* cls;
        bool text;
        bool scroll;
        int editboxes;
        bool list;
        const char* title;
    } cases[] = {
        {"Status Window", 0, 0, 0, 0, "Kest_Status", true, true, 1, false, "Status"},
        {"#kest", 1, 0, 0, 0, "Kest_Channel", true, true, 1, true, "#kest"},
        {"Nick", 2, 1, 0, 0, "Kest_Query", true, true, 1, false, "Nick"},
        {"Message Window", 2, 2, 0, 0, "Kest_Query", true, true, 1, false, "Messages"},
        {"Chat Bob", 2, 3, 0, 0, "Kest_Chat", true, true, 1, false, "Chat Bob"},
        {"Fserve Bob", 2, 4, 0, 0, "Kest_Fserve", true, true, 1, false, "Fserve Bob"},
        {"send.txt", 3, 1, 0, 0, "Kest_Send", false, false, 0, false, "send.txt"},
        {"get.txt", 3, 2, 0, 0, "Kest_Get", false, false, 0, false, "get.txt"},
        {"Channels List", 4, 0, 0, 0, "Kest_ChanList", false, false, 0, true, "Channels List"},
        {"Finger", 5, 0, 0, 0, "Kest_Finger", true, true, 0, false, "Finger"},
        {"URL List", 6, 0, 0, 0, "Kest_Urls", false, false, 0, true, "URL List"},
        {"Notify List", 7, 0, 0, 0, "Kest_Notify", false, false, 0, true, "Notify List"},
        {"Links List", 8, 0, 0, 0, "Kest_Links", false, false, 0, true, "Links List"},
        {"@text", 9, 0, 0, 0, "Kest_Custom", true, true, 0, false, "@text"},
        {"@texted", 9, 0, 0, 1, "Kest_Custom", true, true, 1, false, "@texted"},
        {"@list", 9, 1, 1, 0, "Kest_Custom", false, false, 0, true, "@list"},
        {"@side", 9, 2, 2, 3, "Kest_Custom", true, true, 1, true, "@side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win_custom_request = CustomWindowRequest();
        if (c.custom_list == 1)
            win_custom_request.list_box = 1;
        if (c.custom_list == 2)
            win_custom_request.side_list_width = 12;
        win_custom_request.editbox_kind = c.custom_editbox;
        int opened = -1;
        WindowOpenRequest request;
        request.name = c.name;
        request.type = c.type;
        request.subtype = c.subtype;
        request.conn = a;
        request.opened = &opened;
        QWidget* hwnd = win_open(request);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(opened, 1);
        WindowRecord* r = win_record_of(hwnd);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(hwnd->objectName().toStdString(), c.cls);
        auto* window = qobject_cast<ChildWindow*>(hwnd);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->className().toStdString(), c.cls);
        EXPECT_EQ(win_class_name(c.type, c.subtype), c.cls);
        EXPECT_EQ(hwnd->windowTitle().toStdString(), c.title);
        EXPECT_EQ(r->text_area.get() != nullptr, c.text);
        EXPECT_EQ(r->scroll_bar.get() != nullptr, c.scroll);
        EXPECT_EQ(editbox_count(r), c.editboxes);
        EXPECT_EQ(r->listbox.get() != nullptr, c.list);
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->subtype, c.subtype);
        EXPECT_EQ(r->conn, a);
        EXPECT_NE(r->number, 0);
        EXPECT_EQ(win_is_mdi_child(hwnd), 1);
        if (r->listbox.get()) {
            EXPECT_EQ(r->listbox->objectName(), "ListBox");
            EXPECT_EQ(r->listbox->property("controlId").toInt(), kCtlListBox);
        }
        if (r->text_area.get()) {
            EXPECT_EQ(r->text_area->objectName(), "Static");
        }
    }
    // Shared list windows follow the active connection.
    EXPECT_EQ(win_find_by_name("URL List", nullptr)->follows_active, 1);
    EXPECT_EQ(win_find_by_name("Finger", nullptr)->shared, 1);
    EXPECT_EQ(win_find_by_name("Links List", a)->follows_active, 0);
    EXPECT_EQ(win_find_by_name("Channels List", a)->list_extent, 1);
    // The nick list's table finds by key: one bucket holds its chain.
    EXPECT_EQ(win_find_by_name("#kest", a)->nick_hash.size, 1u);
}

// The controls' ids are their classes' own "controlId" property: read as
// before, found by the control index of the window, moved by a change, and
// no dynamic property made on any of them.
TEST_F(WindowOpenTest, ControlIdsAreReadFoundAndChangedWithoutDynamicProperties)
{
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    const int mode_before = opt(OPT_EDITBOX_LINES);
    for (int mode : {0, 1}) {
        option_set_value(1, 7, mode);  // single-line, then two-line editboxes
        const std::string name = "#ids" + std::to_string(mode);
        WindowRecord* r = window_test_open(name, kWinChannel, 0, a);
        ASSERT_NE(r, nullptr);
        win_make_later_editboxes(r);
        QWidget* hwnd = r->hwnd.get();
        ASSERT_TRUE(r->editbox.get());
        EXPECT_EQ(mode == 0, qobject_cast<EditLine*>(r->editbox.get()) != nullptr);
        const std::pair<QWidget*, int> controls[] = {
            {r->text_area.get(), kCtlTextArea},
            {r->scroll_bar.get(), kCtlScrollBar},
            {r->listbox.get(), kCtlListBox},
            {r->editbox.get(), kCtlEditBox},
        };
        for (const auto& [control, id] : controls) {
            ASSERT_NE(control, nullptr);
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_EQ(control->property("controlId").toInt(), id);
            EXPECT_EQ(dlg_item(hwnd, id), control);
            if (control != r->scroll_bar.get()) {
                EXPECT_TRUE(control->dynamicPropertyNames().isEmpty());
            }
        }
        // A new id moves the control in the index at once, as often as it changes.
        QWidget* list = r->listbox.get();
        for (int round = 0; round < 2; ++round) {
            dlg_set_item_id(list, 4711);
            EXPECT_EQ(list->property("controlId").toInt(), 4711);
            EXPECT_EQ(dlg_item(hwnd, 4711), list);
            EXPECT_EQ(dlg_item(hwnd, kCtlListBox), nullptr);
            dlg_set_item_id(list, kCtlListBox);
            EXPECT_EQ(dlg_item(hwnd, kCtlListBox), list);
            EXPECT_EQ(dlg_item(hwnd, 4711), nullptr);
        }
        EXPECT_TRUE(list->dynamicPropertyNames().isEmpty());
        // The second box has its own id.
        r->editbox2_wanted = 1;
        win_create_editbox(r, 2);
        win_make_later_editboxes(r);
        ASSERT_TRUE(r->editbox2.get());
        EXPECT_EQ(r->editbox2->property("controlId").toInt(), kCtlEditBox2);
        EXPECT_EQ(dlg_item(hwnd, kCtlEditBox2), r->editbox2.get());
    }
    option_set_value(1, 7, mode_before);
}

TEST_F(WindowOpenTest, ChannelGetsASecondEditboxWhenAsked)
{
    Connection* a = window_test_conn();
    a->live_identity[2] = "me";
    // [editbox]: the second box always, or for #modes only while we hold "@".
    ini_write("editbox", "default", "1,0,\"@\",\"\",0", main_ini_path);
    ini_write("editbox", "#modes", "1,1,\"@\",\"\",0", main_ini_path);
    struct Case {
        const char* name;
        const char* own_modes;  // our prefixes in the channel; null: not a member
        int editboxes;
    } cases[] = {
        {"#always", nullptr, 2},
        {"#modes", nullptr, 1},  // "When mode", not (yet) a member
        {"#modes", "", 1},       // a plain member
        {"#modes", "+", 1},      // another prefix than the one asked for
        {"#modes", "@", 2},
        {"#modes", "@+", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.own_modes ? c.own_modes : "-"));
        WindowRecord* r = window_test_open(c.name, kWinChannel, 0, a);
        ASSERT_NE(r, nullptr);
        if (c.own_modes) {
            int bits = 1;
            for (const char* m = c.own_modes; *m; ++m)
                bits |= nicklist_prefix_bit(a, *m);
            nicklist_update("me", r, kNickAddOrChange, bits);
            // Another member holding the asked prefix does not count.
            nicklist_update("op", r, kNickAddOrChange, 1 | nicklist_prefix_bit(a, '@'));
            ASSERT_EQ(win_create_editbox(r, 2), 1);
        }
        EXPECT_EQ(editbox_count(r), c.editboxes);
        if (r->editbox2.get()) {
            EXPECT_EQ(r->editbox2->property("controlId").toInt(), kCtlEditBox2);
        }
        win_close_request(r->hwnd.get());
    }
}

TEST_F(WindowOpenTest, FailuresLeaveNoRecordAndReportInTheStatusWindow)
{
    Connection* a = window_test_conn();
    WindowRecord* status = win_record_of(a->status_window.data());
    ASSERT_NE(status, nullptr);
    // The lines of the error text in the status window.
    auto errors = [&] {
        int n = 0;
        for (const StringNode* l = status->lines; l; l = l->next)
            if (std::string(l->text).find("* Pencere Oluşturmada Hata") != std::string::npos)
                ++n;
        return n;
    };
    int before = win_count();

    struct Case {
        const char* what;
        int type;
        int subtype;
        bool stale;
    } cases[] = {
        {"unknown type", 10, 0, false},
        {"query subtype 0", 2, 0, false},
        {"transfer subtype 3", 3, 3, false},
        {"stale connection", 1, 0, true},
    };
    Connection stale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int shown = errors();
        WindowOpenRequest request;
        request.name = "#x";
        request.type = c.type;
        request.subtype = c.subtype;
        request.conn = c.stale ? &stale : a;
        EXPECT_EQ(win_open(request), nullptr);
        EXPECT_EQ(win_count(), before);
        EXPECT_EQ(errors(), shown + 1);
    }

    // A control that cannot be made fails the window the same way.
    const int shown = errors();
    WindowKind refusing;
    refusing.make = [](WindowRecord*) { return 0; };
    ScopedWindowKind scoped(kWinTransfer, 1, refusing);
    EXPECT_EQ(win_open({"f.txt", kWinTransfer, 1, 0, a, nullptr}), nullptr);
    EXPECT_EQ(win_count(), before);
    EXPECT_EQ(errors(), shown + 1);
}

// A window kind's steps run for the windows of its key and for no other: the
// kind of DCC chat windows (put in place of the chat's own) opens, makes,
// lays out, paints and frees its window, while a private query beside it
// runs none of its steps.
TEST_F(WindowOpenTest, AKindRunsItsStepsForItsOwnWindowsOnly)
{
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    std::vector<std::string>& steps = kind_trace;
    steps.clear();
    WindowKind kind;
    kind.opening = noting_step("opening");
    kind.make = [](WindowRecord* rec) {
        // Made before the window shows, with the frame already there.
        const bool shown = rec->hwnd.get() && win_is_visible(rec->hwnd.get());
        kind_trace.push_back(std::string(shown ? "make (shown) " : "make ") + rec->name);
        return 1;
    };
    kind.lay_out = noting_step("lay out");
    kind.resized = noting_step("resized");
    kind.paint = [](WindowRecord* rec, QPainter&, const QRect& area) {
        kind_trace.push_back("paint " + rec->name + " " + std::to_string(area.width()));
    };
    kind.free = noting_step("free");
    ScopedWindowKind scoped(kWinQuery, kQueryDccChat, kind);

    WindowRecord* query = window_test_open("Nick", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(steps.empty()) << steps.front();

    WindowRecord* chat = window_test_open("=Bob", kWinQuery, kQueryDccChat, a);
    ASSERT_NE(chat, nullptr);
    window_test_pump();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "opening =Bob");
    EXPECT_EQ(steps[1], "make =Bob");
    // Laid out by the kind alone (the text layout, after which a kind
    // follows the new size, never runs), and painted once shown.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "lay out =Bob"), steps.end());
    for (std::size_t i = 2; i < steps.size(); ++i)
        EXPECT_TRUE(steps[i] == "lay out =Bob" || steps[i].rfind("paint =Bob ", 0) == 0) << steps[i];

    steps.clear();
    QImage image(40, 30, QImage::Format_RGB32);
    QPainter painter(&image);
    draw_buffer(query, &painter, WinRect{0, 0, 40, 30});
    EXPECT_TRUE(steps.empty()) << "a private query paints its own text";
    draw_buffer(chat, &painter, WinRect{0, 0, 40, 30});
    EXPECT_EQ(steps, (std::vector<std::string>{"paint =Bob 40"}));
    painter.end();

    steps.clear();
    win_close(query->hwnd.get());
    EXPECT_TRUE(steps.empty()) << steps.front();
    QWidget* chat_window = chat->hwnd.get();
    win_close(chat_window);
    EXPECT_EQ(steps, (std::vector<std::string>{"free =Bob"}));
    EXPECT_EQ(win_record_of(chat_window), nullptr);
}

// A kind that cannot make what it draws with fails its window, and the
// kind registered again for its key replaces the one before.
TEST_F(WindowOpenTest, AKindRegisteredAgainReplacesTheOneBefore)
{
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    static int first = 0;
    static int second = 0;
    first = second = 0;
    WindowKind refusing;
    refusing.make = [](WindowRecord*) { return ++first, 0; };
    ScopedWindowKind scoped(kWinQuery, kQueryFserve, refusing);
    EXPECT_EQ(window_test_open("=Fs", kWinQuery, kQueryFserve, a), nullptr);
    EXPECT_EQ(win_find_by_name("=Fs", a), nullptr);
    WindowKind making;
    making.make = [](WindowRecord*) { return ++second, 1; };
    win_kind_register(kWinQuery, kQueryFserve, making);
    EXPECT_NE(window_test_open("=Fs", kWinQuery, kQueryFserve, a), nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// A removed kind runs none of its steps for the windows of its key, while
// the kind of the key beside it still runs all of its own; removing a kind
// twice, or a key that never had one, takes nothing else away.
TEST_F(WindowOpenTest, ARemovedKindRunsNoStepsAndLeavesTheOthers)
{
    Connection* a = window_test_conn();
    ASSERT_NE(a, nullptr);
    std::vector<std::string>& steps = kind_trace;
    steps.clear();
    WindowKind kind;
    kind.opening = noting_step("opening");
    kind.make = [](WindowRecord* rec) { return kind_trace.push_back("make " + rec->name), 1; };
    kind.paint = [](WindowRecord* rec, QPainter&, const QRect&) { kind_trace.push_back("paint " + rec->name); };
    kind.free = noting_step("free");
    ScopedWindowKind chat(kWinQuery, kQueryDccChat, kind);
    ScopedWindowKind fserve(kWinQuery, kQueryFserve, kind);

    constexpr int kNeverKind = 97;
    ASSERT_EQ(win_kind_find(kWinQuery, kNeverKind), nullptr);
    const struct {
        const char* what;
        int subtype;
    } removals[] = {
        {"the chat's kind", kQueryDccChat},
        {"the chat's kind again", kQueryDccChat},
        {"a key that never had a kind", kNeverKind},
    };
    for (const auto& r : removals) {
        SCOPED_TRACE(r.what);
        win_kind_remove(kWinQuery, r.subtype);
        EXPECT_EQ(win_kind_find(kWinQuery, r.subtype), nullptr);
        EXPECT_NE(win_kind_find(kWinQuery, kQueryFserve), nullptr);
    }

    const struct {
        const char* name;
        int subtype;
        bool runs;
    } windows[] = {
        {"=Bob", kQueryDccChat, false},
        {"=Fs", kQueryFserve, true},
        {"=Bob", kQueryDccChat, false},  // a second window of the removed kind
        {"Nick", kQueryPrivate, false},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        steps.clear();
        WindowRecord* rec = window_test_open(w.name, kWinQuery, w.subtype, a);
        ASSERT_NE(rec, nullptr);
        const std::string name = w.name;
        const std::vector<std::string> opened = steps;
        window_test_pump();
        QImage image(40, 30, QImage::Format_RGB32);
        QPainter painter(&image);
        steps.clear();
        draw_buffer(rec, &painter, WinRect{0, 0, 40, 30});
        painter.end();
        win_close(rec->hwnd.get());
        if (w.runs) {
            EXPECT_EQ(opened, (std::vector<std::string>{"opening " + name, "make " + name}));
            EXPECT_EQ(steps, (std::vector<std::string>{"paint " + name, "free " + name}));
        } else {
            EXPECT_TRUE(opened.empty()) << opened.front();
            EXPECT_TRUE(steps.empty()) << steps.front();
        }
    }
}

TEST_F(WindowOpenTest, OpeningFromInsideACreationFails)
{
    Connection* a = window_test_conn();
    static Connection* conn = nullptr;
    static QWidget* inner = reinterpret_cast<QWidget*>(1);
    static int count_inside = -1;
    conn = a;
    // The channel's nick list is made while the window is being created.
    int listener = listbox_made.add(kListboxMadeClicks + 1, [](ListBox*, WindowRecord*) {
        count_inside = win_count();
        inner = win_open({"#inner", kWinChannel, 0, 0, conn, nullptr});
    });
    WindowRecord* outer = window_test_open("#outer", kWinChannel, 0, a);
    listbox_made.drop(listener);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(win_count(), count_inside);
    EXPECT_EQ(win_find_by_name("#inner", a), nullptr);
}

TEST_F(WindowOpenTest, CloseAllClosesStatusWindowsLast)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    ASSERT_TRUE(a && b);
    window_test_open("#a", kWinChannel, 0, a);
    window_test_open("Nick", kWinQuery, kQueryPrivate, b);
    window_test_open("@c", kWinCustom, 0, a);
    window_test_open("Finger", kWinFinger, 0, b);
    static std::vector<int> order;
    order.clear();
    int listener = win_closing.add(kClosingDebugCopy + 1, [](WindowRecord* r) { order.push_back(r->type); });

    win_close_all();
    win_closing.drop(listener);
    window_test_pump();
    EXPECT_EQ(win_list, nullptr);
    ASSERT_EQ(order.size(), 6u);
    bool seen_status = false;
    for (int type : order) {
        if (type == kWinStatus)
            seen_status = true;
        else
            EXPECT_FALSE(seen_status) << "a window of type " << type << " closed after a status window";
    }
    EXPECT_EQ(order[4], kWinStatus);
    EXPECT_EQ(order[5], kWinStatus);
}

TEST_F(WindowOpenTest, TheLastStatusWindowRefusesToClose)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    static int beeps = 0;
    beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    QWidget* sa = a->status_window.data();
    QWidget* sb = b->status_window.data();
    WindowRecord* chan_b = window_test_open("#b", kWinChannel, 0, b);
    WindowRecord* chat_b = window_test_open("Bob", kWinQuery, kQueryDccChat, b);
    ASSERT_TRUE(sa && sb && chan_b && chat_b);

    // The second status window closes and frees its connection, its channel
    // with it; its DCC chat moves to the other connection.
    EXPECT_EQ(win_close_request(sb), 1);
    window_test_pump();
    EXPECT_EQ(conn_is_live(b), 0);
    EXPECT_EQ(win_find_by_name("#b", nullptr), nullptr);
    WindowRecord* chat = win_find_by_name("Bob", nullptr);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->conn, a);
    EXPECT_EQ(chat->shared, 2);

    // The only status window stays.
    EXPECT_EQ(win_close_request(sa), 0);
    WindowRecord* ra = win_record_of(sa);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->closing, 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(conn_is_live(a), 1);
    EXPECT_EQ(a->status_window.data(), sa);
}

// Windows that outlive a closed status window go on with the first other
// connection; a script's window that does not follow the active connection
// is then marked shared, and the bars list it after every connection's own
// windows.
TEST_F(WindowOpenTest, WindowsThatOutliveTheirConnectionGoOnShared)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    WindowRecord* script_window = window_test_open("@log", kWinCustom, 0, b);
    WindowRecord* follower = window_test_open("@follow", kWinCustom, 0, b);
    WindowRecord* chan_a = window_test_open("#a", kWinChannel, 0, a);
    ASSERT_TRUE(script_window && follower && chan_a);
    follower->follows_active = 1;
    struct Case {
        const char* name;
        int shared;
    };
    const Case cases[] = {{"@log", 1}, {"@follow", 0}, {"#a", 0}};
    EXPECT_EQ(win_close_request(b->status_window.data()), 1);
    window_test_pump();
    ASSERT_EQ(conn_is_live(b), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord* rec = win_find_by_name(c.name, nullptr);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->conn, a);
        EXPECT_EQ(rec->shared, c.shared);
        EXPECT_EQ(rec->orphan, 0);
    }
    // The bars list the shared ones after the connection's own windows.
    const WindowRecord* log = win_find_by_name("@log", nullptr);
    for (const char* own : {"#a", "@follow"}) {
        SCOPED_TRACE(own);
        EXPECT_GT(winlist_compare(winlist_sort_key(log), winlist_sort_key(win_find_by_name(own, nullptr)), nullptr, 0),
                  0);
    }
}

TEST_F(WindowOpenTest, BusyChannelsListRefusesToClose)
{
    Connection* a = window_test_conn();
    WindowRecord* r = window_test_open("Channels List", kWinChanList, 0, a);
    ASSERT_NE(r, nullptr);
    QWidget* h = r->hwnd.get();
    a->chanlist_window = h;
    a->chanlist_busy = 1;
    EXPECT_EQ(win_close_request(h), 0);
    EXPECT_EQ(win_record_of(h), r);
    EXPECT_EQ(r->closing, 0);
    a->chanlist_busy = 0;
    EXPECT_EQ(win_close_request(h), 1);
    EXPECT_EQ(a->chanlist_window.data(), nullptr);
}

// A placement in section "windows": left, width, top, height, state (1
// minimised, 2 maximised), in the MDI client, on top.
void save_place(const char* key, const char* value)
{
    ini_write("windows", key, value, main_ini_path);
}

TEST_F(WindowOpenTest, PlacementComesFromTheWindowsOwnKeyFirst)
{
    Connection* a = window_test_conn();
    save_place("Bob", "10,300,20,200,0,1,0");
    save_place("wquery", "-1,500,-1,400,0,1,0");  // a size without a place
    save_place("wdquery", "40,350,50,250,0,1,0");
    struct Case {
        const char* name;
        QRect expected;
    } cases[] = {
        {"Bob", QRect(10, 20, 300, 200)},     // its own key wins over "wquery"
        {"Carol", QRect(40, 50, 350, 250)},   // else the type-wide key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRecord* r = window_test_open(c.name, kWinQuery, kQueryPrivate, a);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(win_container(r->hwnd.get())->geometry(), c.expected);
    }
    // Without a full placement the size-only key gives the size.
    save_place("wdquery", nullptr);
    WindowRecord* d = window_test_open("Dave", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(win_container(d->hwnd.get())->size(), QSize(500, 400));
    // A saved desktop placement opens the window on the desktop.
    save_place("Eve", "30,320,40,220,0,0,0");
    WindowRecord* e = window_test_open("Eve", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(win_is_mdi_child(e->hwnd.get()), 0);
    EXPECT_TRUE(e->hwnd->isWindow());
}

TEST_F(WindowOpenTest, OpenStatesFromSettingsAndRequests)
{
    Connection* a = window_test_conn();
    a->open_minimised_channel = "#Quiet";
    WindowRecord* quiet = window_test_open("#quiet", kWinChannel, 0, a);
    ASSERT_NE(quiet, nullptr);
    window_test_pump();
    EXPECT_TRUE(win_container(quiet->hwnd.get())->isMinimized());
    EXPECT_TRUE(a->open_minimised_channel.empty());

    // A join asked to open maximised (as /join -x notes it).
    irc_note_joining("#big", 2, a);
    WindowRecord* big = window_test_open("#big", kWinChannel, 0, a);
    ASSERT_NE(big, nullptr);
    window_test_pump();
    EXPECT_TRUE(win_container(big->hwnd.get())->isMaximized());

    WindowRecord* msg = window_test_open("Message Window", kWinQuery, kQueryMessages, a);
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(msg->editbox.get(), nullptr);
    EXPECT_EQ(edit_get_text(msg->editbox), "/msg ");
    EXPECT_EQ(edit_get_caret(msg->editbox), 5);
}

// A channel opened minimised makes its editboxes when first restored: then
// they, the text area and the nick list stand where they stand in a channel
// shown from the start, the second box included, and the nick list is there
// with its nicks at once.
TEST_F(WindowOpenTest, AChannelOpenedMinimisedGetsItsBoxesWhenRestored)
{
    nicklist_install();  // the pane follows the members, as in the program
    Connection* a = window_test_conn();
    ini_write("editbox", "default", "1,0,\"@\",\"\",0", main_ini_path);
    WindowRecord* shown = window_test_open("#shown", kWinChannel, 0, a);
    a->open_minimised_channel = "#later";
    WindowRecord* later = window_test_open("#later", kWinChannel, 0, a);
    ASSERT_TRUE(shown && later);
    window_test_pump();
    ASSERT_TRUE(win_container(later->hwnd.get())->isMinimized());
    EXPECT_EQ(editbox_count(later), 0) << "a window not yet seen has no boxes";
    nicklist_update("alice", later, kNickAddOrChange, 1);

    auto* frame = static_cast<QMdiSubWindow*>(win_container(later->hwnd.get()));
    frame->showNormal();
    frame->resize(win_container(shown->hwnd.get())->size());
    window_test_pump();
    ASSERT_EQ(editbox_count(later), 2);
    ASSERT_EQ(editbox_count(shown), 2);
    EXPECT_TRUE(later->editbox->isVisible());
    EXPECT_TRUE(later->editbox2->isVisible());
    EXPECT_EQ(later->editbox->geometry(), shown->editbox->geometry());
    EXPECT_EQ(later->editbox2->geometry(), shown->editbox2->geometry());
    EXPECT_EQ(later->text_area->geometry(), shown->text_area->geometry());
    EXPECT_EQ(later->listbox->geometry(), shown->listbox->geometry());
    ASSERT_EQ(later->listbox->count(), 1);
    EXPECT_EQ(later->listbox->rowText(0), "alice");
    EXPECT_EQ(later->editbox->font(), shown->editbox->font());

    // Shown once, the boxes stay: minimised and restored again, the text
    // typed into the first box is kept.
    edit_set_text(later->editbox, "half typed");
    QWidget* box = later->editbox.get();
    frame->showMinimized();
    window_test_pump();
    frame->showNormal();
    window_test_pump();
    EXPECT_EQ(later->editbox.get(), box);
    EXPECT_EQ(edit_get_text(later->editbox), "half typed");
}

// Typing goes to a channel's editbox, not its nick list, whether the box
// was made with the window or when the window first came on screen after
// an activation without it (opened minimised, activated, then restored).
TEST_F(WindowOpenTest, AChannelTypesIntoItsEditboxWhenShown)
{
    Connection* a = window_test_conn();
    struct Case {
        const char* name;
        bool minimised;
    } cases[] = {
        {"#first", false},
        {"#later", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minimised)
            a->open_minimised_channel = c.name;
        WindowRecord* chan = window_test_open(c.name, kWinChannel, 0, a);
        window_test_pump();
        ASSERT_TRUE(chan && chan->listbox.get());
        QWidget* hwnd = chan->hwnd.get();
        if (c.minimised) {
            ASSERT_TRUE(win_is_minimised(hwnd));
            ASSERT_FALSE(chan->editbox.get());
            win_on_activate(hwnd);
            window_test_pump();
            win_container(hwnd)->showNormal();
            window_test_pump();
        }
        win_on_activate(hwnd);
        window_test_pump();
        ASSERT_TRUE(chan->editbox.get());
        EXPECT_EQ(win_active.get(), hwnd);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(chan->editbox.get()));
        EXPECT_FALSE(chan->listbox->hasFocus());
    }
}

TEST_F(WindowOpenTest, ClosingTheActiveWindowActivatesItsStatusWindow)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    WindowRecord* qa = window_test_open("Nick", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(qa, nullptr);
    win_on_activate(qa->hwnd.get());
    ASSERT_EQ(win_active.get(), qa->hwnd.get());
    win_close_request(qa->hwnd.get());
    EXPECT_EQ(win_active.get(), a->status_window.data());
    (void)b;
}

// Counts the paint events a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Windows opened in a row: after each, the newest is the one active (its
// title bar drawn active, the others' inactive), and no frame is left
// unable to paint. Also when the first was maximised: the next ones open
// maximised in its place, as the area does, and only the frames behind the
// maximised one hold their repaints.
TEST_F(WindowOpenTest, WindowsOpenedInARowLeaveOnlyTheNewestActiveAndEveryFramePainting)
{
    struct Case {
        const char* name;
        bool first_maximised;
    } cases[] = {{"normal", false}, {"after a maximised one", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_test_reset();
        QMdiArea* mdi = window_test_mdi();
        Connection* conn = window_test_conn();
        window_test_pump();
        std::vector<QMdiSubWindow*> frames;
        for (const char* name : {"#a", "#b", "#c", "#d"}) {
            SCOPED_TRACE(name);
            WindowRecord* rec = window_test_open(name, kWinChannel, 0, conn);
            ASSERT_NE(rec, nullptr);
            auto* frame = qobject_cast<QMdiSubWindow*>(win_container(rec->hwnd.get()));
            ASSERT_NE(frame, nullptr);
            frames.push_back(frame);
            if (c.first_maximised && frames.size() == 1)
                frame->showMaximized();
            window_test_pump();
            EXPECT_EQ(mdi->activeSubWindow(), frame);
            EXPECT_EQ(win_active.get(), rec->hwnd.get());
            EXPECT_EQ(frame->isMaximized(), c.first_maximised);
            for (QMdiSubWindow* sub : mdi->subWindowList()) {
                EXPECT_EQ(sub->windowState().testFlag(Qt::WindowActive), sub == frame) << sub->windowTitle().toStdString();
                // Frames behind the maximised one take no repaints until
                // they may show; every other frame paints.
                EXPECT_EQ(sub->updatesEnabled(), !c.first_maximised || sub == frame)
                    << sub->windowTitle().toStdString();
                if (sub != frame) {
                    EXPECT_FALSE(sub->isMaximized()) << sub->windowTitle().toStdString();
                }
            }
        }
        if (c.first_maximised)
            continue;

        // A window activated again repaints its title bar, and so does the
        // one it takes the activation from; the same activation asked again
        // changes nothing.
        QMdiSubWindow* a = frames[0];
        QMdiSubWindow* d = frames[3];
        auto* on_a = new PaintCount(a);
        auto* on_d = new PaintCount(d);
        mdi->setActiveSubWindow(a);
        window_test_pump();
        EXPECT_TRUE(a->windowState().testFlag(Qt::WindowActive));
        EXPECT_FALSE(d->windowState().testFlag(Qt::WindowActive));
        EXPECT_GT(on_a->paints, 0);
        EXPECT_GT(on_d->paints, 0);
        mdi->setActiveSubWindow(a);
        window_test_pump();
        for (QMdiSubWindow* sub : mdi->subWindowList()) {
            EXPECT_EQ(sub->windowState().testFlag(Qt::WindowActive), sub == a) << sub->windowTitle().toStdString();
            EXPECT_TRUE(sub->updatesEnabled()) << sub->windowTitle().toStdString();
        }

        // A window covered by the one on top paints the part uncovered when
        // that one goes.
        QMdiSubWindow* b = frames[1];
        ASSERT_TRUE(a->geometry().intersects(b->geometry()));
        auto* on_b = new PaintCount(b);
        a->close();
        window_test_pump();
        EXPECT_GT(on_b->paints, 0);
    }
}

TEST_F(WindowOpenTest, NewWindowsWithoutAPlaceCascade)
{
    Connection* a = window_test_conn();
    QPoint first = win_container(a->status_window.data())->pos();
    std::vector<WindowRecord*> opened;
    for (const char* name : {"A", "B", "C"})
        opened.push_back(window_test_open(name, kWinQuery, kQueryPrivate, a));
    int step = win_system_metric(4) + win_system_metric(33) - 2;
    ASSERT_GT(step, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(opened[i], nullptr);
        EXPECT_EQ(win_container(opened[i]->hwnd.get())->pos(),
                  first + QPoint((i + 1) * step, (i + 1) * step));
    }
}

TEST_F(WindowOpenTest, QueryWindowsOpenMinimisedWhenTheOptionSaysSo)
{
    Connection* a = window_test_conn();
    struct Case {
        const char* name;
        int subtype;
        int option;
        bool minimised;
    } cases[] = {
        {"Nick", kQueryPrivate, 1, true},
        {"Message Window", kQueryMessages, 1, true},
        {"Chat Bob", kQueryDccChat, 1, false},  // only queries and the message window
        {"Other", kQueryPrivate, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        option_set_value(1, 17, c.option);
        WindowRecord* r = window_test_open(c.name, kWinQuery, c.subtype, a);
        ASSERT_NE(r, nullptr);
        window_test_pump();
        EXPECT_EQ(win_container(r->hwnd.get())->isMinimized(), c.minimised);
    }
    // The one-shot request minimises the next query and is used up.
    option_set_value(1, 17, 0);
    win_next_query_minimised = 1;
    WindowRecord* first = window_test_open("First", kWinQuery, kQueryPrivate, a);
    WindowRecord* second = window_test_open("Second", kWinQuery, kQueryPrivate, a);
    ASSERT_TRUE(first && second);
    window_test_pump();
    EXPECT_TRUE(win_container(first->hwnd.get())->isMinimized());
    EXPECT_FALSE(win_container(second->hwnd.get())->isMinimized());
    EXPECT_EQ(win_next_query_minimised, 0);
}

// A query that a message opens minimised must not take the activation or the
// keyboard: what the user types goes on into the window they were typing in.
TEST_F(WindowOpenTest, AWindowOpenedMinimisedLeavesTheActiveWindowAndItsFocus)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, a);
    ASSERT_TRUE(chan && chan->editbox.get());
    window_test_pump();
    QMdiArea* mdi = mdi_client();
    ASSERT_NE(mdi, nullptr);
    mdi->setActiveSubWindow(static_cast<QMdiSubWindow*>(win_container(chan->hwnd.get())));
    chan->editbox->setFocus();
    window_test_pump();
    ASSERT_EQ(mdi->activeSubWindow(), win_container(chan->hwnd.get()));
    const bool had_focus = QApplication::focusWidget() == chan->editbox.get();

    for (const char* nick : {"Quiet1", "Quiet2"}) {  // a second one too
        SCOPED_TRACE(nick);
        win_next_query_minimised = 1;
        WindowRecord* q = window_test_open(nick, kWinQuery, kQueryPrivate, a);
        ASSERT_NE(q, nullptr);
        window_test_pump();
        EXPECT_TRUE(win_container(q->hwnd.get())->isMinimized());
        EXPECT_EQ(mdi->activeSubWindow(), win_container(chan->hwnd.get()));
        EXPECT_EQ(win_active.get(), chan->hwnd.get());
        if (had_focus) {
            EXPECT_EQ(QApplication::focusWidget(), chan->editbox.get());
        }
    }
    // A query opened normally still comes to the front.
    WindowRecord* front = window_test_open("Front", kWinQuery, kQueryPrivate, a);
    ASSERT_NE(front, nullptr);
    window_test_pump();
    EXPECT_EQ(mdi->activeSubWindow(), win_container(front->hwnd.get()));
}

// While the switchbar or the treebar lists the windows, a window that opens
// minimised (a query a message opened, a channel joined minimised) leaves no
// icon lying over the windows at the bottom of the frame: it waits on the
// bars, as a window the user minimised does, until it is brought up. With
// both bars off, or for a window that keeps its icon, the icon is there.
TEST_F(WindowOpenTest, AWindowOpenedMinimisedLeavesNoIconWhileTheBarsListIt)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, a);
    ASSERT_NE(chan, nullptr);
    window_test_pump();
    const int saved_bar = opt(OPT_SWITCHBAR_SHOWN);
    const int saved_tree = opt(OPT_TREEBAR_SHOWN);
    struct Case {
        const char* name;
        int switchbar;
        int treebar;
        int keep_icon;
        bool icon;
    } cases[] = {
        {"Bars", 1, 1, 0, false},
        {"Bars2", 1, 1, 0, false},  // a second one the same
        {"SwitchbarOnly", 1, 0, 0, false},
        {"TreebarOnly", 0, 1, 0, false},
        {"NoBars", 0, 0, 0, true},
        {"Keeps", 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opt_set(OPT_SWITCHBAR_SHOWN, c.switchbar);
        opt_set(OPT_TREEBAR_SHOWN, c.treebar);
        win_activate(chan->hwnd.get(), kActivateForeground);
        window_test_pump();
        win_next_query_minimised = 1;
        QWidget* hwnd = win_open({c.name, kWinQuery, kQueryPrivate, 0, a, nullptr});
        ASSERT_NE(hwnd, nullptr);
        WindowRecord* q = win_record_of(hwnd);
        ASSERT_NE(q, nullptr);
        if (c.keep_icon) {
            // The flag is the window's own: set, the next sync shows the icon.
            q->keep_icon = 1;
            mdi_sync_icons();
        }
        window_test_pump();
        auto* frame = static_cast<QMdiSubWindow*>(win_container(hwnd));
        EXPECT_TRUE(frame->isMinimized());
        EXPECT_EQ(frame->isVisible(), c.icon);
        EXPECT_EQ(win_active.get(), chan->hwnd.get()) << "the window in use stays active";
        // Brought up from the bars it comes into view as any window does.
        win_activate(hwnd, kActivateForeground);
        window_test_pump();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_EQ(win_active.get(), hwnd);
    }
    opt_set(OPT_SWITCHBAR_SHOWN, saved_bar);
    opt_set(OPT_TREEBAR_SHOWN, saved_tree);
}

// A window that opens minimised behind a maximised window leaves that window
// as the user sees it: still maximised, still the active one, its editbox
// still taking the keys and not covered by the new window's icon, which
// waits behind the maximised window, with the bars shown or not.
// With the option off a new query comes up as before.
TEST_F(WindowOpenTest, AWindowOpenedMinimisedLeavesAMaximisedWindowMaximised)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#full", kWinChannel, 0, a);
    ASSERT_TRUE(chan && chan->editbox.get());
    auto* chan_frame = static_cast<QMdiSubWindow*>(win_container(chan->hwnd.get()));
    QMdiArea* mdi = mdi_client();
    ASSERT_NE(mdi, nullptr);
    const int saved = opt(OPT_MINIMISE_QUERIES);
    const int saved_bar = opt(OPT_SWITCHBAR_SHOWN);
    const int saved_tree = opt(OPT_TREEBAR_SHOWN);
    opt_set(OPT_TREEBAR_SHOWN, 0);
    struct Case {
        const char* name;
        int type;
        int subtype;
        int flags;     // the request's flags (a transfer opens minimised with them)
        int option;    // new queries open minimised
        int one_shot;  // the next query or transfer is asked to open minimised
        bool behind;   // opens minimised, the channel staying in front
    } cases[] = {
        {"Incoming", kWinQuery, kQueryPrivate, 0, 1, 0, true},
        {"Incoming2", kWinQuery, kQueryPrivate, 0, 1, 0, true},  // once more
        {"Message Window", kWinQuery, kQueryMessages, 0, 1, 0, true},
        {"Asked", kWinQuery, kQueryPrivate, 0, 0, 1, true},
        {"get.txt", kWinTransfer, 2, 1, 0, 0, true},
        {"send.txt", kWinTransfer, 1, 0, 0, 1, true},
        {"Shown", kWinQuery, kQueryPrivate, 0, 0, 0, false},
    };
    std::string typed;
    for (int bars : {1, 0}) {
        opt_set(OPT_SWITCHBAR_SHOWN, bars);
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (bars ? "" : " nobars");
            SCOPED_TRACE(name);
            win_activate(chan->hwnd.get(), kActivateForeground | kActivateMaximised);
            chan->editbox->setFocus();
            window_test_pump();
            ASSERT_TRUE(chan_frame->isMaximized());
            ASSERT_EQ(win_active.get(), chan->hwnd.get());
            const bool had_focus = QApplication::focusWidget() == chan->editbox.get();

            option_set_value(1, 17, c.option);
            win_next_query_minimised = c.one_shot;
            QWidget* hwnd = win_open({name, c.type, c.subtype, c.flags, a, nullptr});
            ASSERT_NE(hwnd, nullptr);
            window_test_pump();
            auto* frame = static_cast<QMdiSubWindow*>(win_container(hwnd));
            EXPECT_EQ(frame->isMinimized(), c.behind);
            if (c.behind) {
                EXPECT_TRUE(chan_frame->isMaximized()) << "the channel stays full size";
                EXPECT_FALSE(chan_frame->isMinimized());
                EXPECT_EQ(mdi->activeSubWindow(), chan_frame);
                EXPECT_EQ(win_active.get(), chan->hwnd.get());
                const std::vector<QMdiSubWindow*> order = mdi_children_top_first();
                const auto at = [&](QMdiSubWindow* f) { return std::find(order.begin(), order.end(), f); };
                EXPECT_TRUE(!frame->isVisible() || at(chan_frame) < at(frame)) << "the icon waits behind";
                if (had_focus) {
                    QTest::keyClicks(QApplication::focusWidget(), "ab");
                    typed += "ab";
                    EXPECT_EQ(edit_get_text(chan->editbox.get()), typed) << "the keys go on into the channel";
                }
            } else {
                // Brought to the front, in the maximised state the area was in.
                EXPECT_EQ(mdi->activeSubWindow(), frame);
                EXPECT_EQ(win_active.get(), hwnd);
                EXPECT_TRUE(frame->isMaximized());
            }
        }
    }
    option_set_value(1, 17, saved);
    opt_set(OPT_SWITCHBAR_SHOWN, saved_bar);
    opt_set(OPT_TREEBAR_SHOWN, saved_tree);
}

// The same while another program's window is in front: the MDI area then
// has no active child, and the query that opens minimised must still not be
// the one that comes back active with the program, nor become the window
// the program sees as active.
TEST_F(WindowOpenTest, AWindowOpenedMinimisedInTheBackgroundLeavesTheActiveWindow)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, a);
    ASSERT_TRUE(chan && chan->editbox.get());
    window_test_pump();
    QMdiArea* mdi = mdi_client();
    ASSERT_NE(mdi, nullptr);
    auto* chan_frame = static_cast<QMdiSubWindow*>(win_container(chan->hwnd.get()));
    mdi->setActiveSubWindow(chan_frame);
    window_test_pump();
    ASSERT_EQ(win_active.get(), chan->hwnd.get());

    // A window of its own stands for the other program's window.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    window_test_pump();
    frame_set_app_active(false);
    if (QApplication::activeWindow() != &other)
        GTEST_SKIP() << "the platform does not move the activation";
    // On a desktop the area then has no active child and only a current
    // one; without a window system the area is told so here.
    if (mdi->activeSubWindow()) {
        QEvent away(QEvent::WindowDeactivate);
        QApplication::sendEvent(mdi, &away);
        mdi->setActiveSubWindow(nullptr);
        window_test_pump();
    }
    ASSERT_EQ(mdi->activeSubWindow(), nullptr);
    ASSERT_EQ(mdi->currentSubWindow(), chan_frame);
    ASSERT_EQ(win_active.get(), chan->hwnd.get());

    std::vector<WindowRecord*> queries;
    for (const char* nick : {"Quiet1", "Quiet2"}) {  // a second one too
        SCOPED_TRACE(nick);
        win_next_query_minimised = 1;
        WindowRecord* q = window_test_open(nick, kWinQuery, kQueryPrivate, a);
        ASSERT_NE(q, nullptr);
        window_test_pump();
        EXPECT_TRUE(win_container(q->hwnd.get())->isMinimized());
        EXPECT_EQ(win_active.get(), chan->hwnd.get());
        queries.push_back(q);
    }

    // The program comes back to the front: the channel is its active window.
    other.hide();
    window_test_frame->activateWindow();
    window_test_pump();
    frame_set_app_active(true);
    EXPECT_EQ(mdi->activeSubWindow(), chan_frame);
    EXPECT_EQ(win_active.get(), chan->hwnd.get());
    for (WindowRecord* q : queries)
        EXPECT_TRUE(win_container(q->hwnd.get())->isMinimized());
}

// A window brought up clears its activity level, also one the program took
// for its active window while it was minimised.
TEST_F(WindowOpenTest, BringingUpAWindowClearsItsActivity)
{
    Connection* a = window_test_conn();
    WindowRecord* chan = window_test_open("#here", kWinChannel, 0, a);
    ASSERT_TRUE(chan);
    window_test_pump();
    struct Case {
        const char* name;
        bool already_active;  // the program's active window while minimised
    } cases[] = {
        {"Elsewhere", false},
        {"Taken", true},
    };
    const int saved_bar = opt(OPT_SWITCHBAR_SHOWN);
    const int saved_tree = opt(OPT_TREEBAR_SHOWN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only an icon in view can be made the area's active window: with
        // the bars on a window opened minimised has none.
        opt_set(OPT_SWITCHBAR_SHOWN, c.already_active ? 0 : saved_bar);
        opt_set(OPT_TREEBAR_SHOWN, c.already_active ? 0 : saved_tree);
        win_activate(chan->hwnd.get(), 0);
        window_test_pump();
        win_next_query_minimised = 1;
        WindowRecord* q = window_test_open(c.name, kWinQuery, kQueryPrivate, a);
        ASSERT_NE(q, nullptr);
        window_test_pump();
        ASSERT_TRUE(win_container(q->hwnd.get())->isMinimized());
        if (c.already_active) {
            // As the area made it when it opened with the program behind.
            static_cast<QMdiSubWindow*>(win_container(q->hwnd.get()))->mdiArea()->setActiveSubWindow(
                static_cast<QMdiSubWindow*>(win_container(q->hwnd.get())));
            window_test_pump();
            ASSERT_EQ(win_active.get(), q->hwnd.get());
            ASSERT_TRUE(win_container(q->hwnd.get())->isMinimized());
        }
        q->activity = kActivityText;
        for (int round = 0; round < 2; ++round) {  // and once more when up
            win_activate(q->hwnd.get(), 0);
            window_test_pump();
            EXPECT_FALSE(win_container(q->hwnd.get())->isMinimized());
            EXPECT_EQ(win_active.get(), q->hwnd.get());
            EXPECT_EQ(q->activity, kActivityNone);
        }
    }
    opt_set(OPT_SWITCHBAR_SHOWN, saved_bar);
    opt_set(OPT_TREEBAR_SHOWN, saved_tree);
}

TEST_F(WindowOpenTest, OnlyTheConnectionsOwnStatusWindowTakesItAlong)
{
    Connection* a = window_test_conn();
    Connection* b = window_test_conn();
    ASSERT_TRUE(a && b);
    // A second status-type window of the same connection.
    WindowRecord* extra = window_test_open("Status Window", kWinStatus, 0, a);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(win_close_request(extra->hwnd.get()), 1);
    EXPECT_EQ(conn_is_live(a), 1);
    EXPECT_NE(a->status_window.data(), nullptr);
    // Its own status window does.
    EXPECT_EQ(win_close_request(b->status_window.data()), 1);
    EXPECT_EQ(conn_is_live(b), 0);
}

}  // namespace
