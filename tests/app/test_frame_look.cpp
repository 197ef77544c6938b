// The look of the frame: language and style settings read from the settings
// file, the screen's colours, captions as windows show them, the frame's
// title, where the focus is, and the style the bars draw their parts with.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <fstream>
#include <sstream>

#include "app/child_shared.h"
#include "app/child_widgets.h"
#include "app/child_window.h"
#include "model/connection.h"
#include "app/frame_look.h"
#include "app/frame_proc.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/text_buffer.h"
#include "display/font_fallback.h"
#include "irc/dispatch/captions.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/numerics/isupport.h"
#include "platform/platform_utils.h"
#include "display/draw.h"
#include "display/flashing.h"
#include "script/exec/script_types.h"
#include "support/hook_guard.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"

namespace {

void write_ini(const std::string& text)
{
    std::ofstream(main_ini_path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_ini()
{
    std::ifstream in(main_ini_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Puts the language and style settings back after a test loads its own.
struct SavedLook {
    SavedValues<int, int, int, int, int, std::string, VisualStyleSettings> values{
        lang_setting_utf, lang_setting_multibyte, main_settings.lang_sjis, main_settings.lang_mbed,
        win_border_option, lang_codeset_override, visual_style};
    int linking = fontlink_option();
    ~SavedLook() { fontlink_set_option(linking); }
};

// ---- Section "language" ----

TEST(FrameLook, LanguageSettingsComeFromTheFileOrTheCodeSet)
{
    TempSettingsDir dir{"kest_look_"};
    ASSERT_TRUE(dir.dir.made());
    SavedLook saved;
    struct Case {
        const char* name;
        const char* ini;
        const char* codeset;
        int sjis, multibyte, mbed, utf, linking;
    };
    const Case cases[] = {
        {"nothing stored, a single-byte locale", "", "UTF-8", 0, 0, 1, 1, 1},
        {"stored values are taken", "[language]\nsjis=1\nmultibyte=1\nmbed=0\nutf=0\nlinking=0\n", "UTF-8", 1, 1,
         0, 0, 0},
        {"mbed -1 alone makes all three the system's", "[language]\nsjis=1\nmultibyte=1\nmbed=-1\n", "UTF-8", 0, 0,
         1, 1, 1},
        {"a Shift-JIS locale", "", "SHIFT_JIS", 1, 1, 1, 1, 1},
        {"another double-byte locale", "[language]\nsjis=0\n", "EUC-KR", 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_ini(c.ini);
        lang_codeset_override = c.codeset;
        lang_setting_utf = 7;
        lang_setting_multibyte = 7;
        lang_options_load();
        EXPECT_EQ(main_settings.lang_sjis, c.sjis);
        EXPECT_EQ(lang_setting_multibyte, c.multibyte);
        EXPECT_EQ(main_settings.lang_mbed, c.mbed);
        EXPECT_EQ(lang_setting_utf, c.utf);
        EXPECT_EQ(fontlink_option(), c.linking);
    }
}

TEST(FrameLook, TheOldSjisSectionIsConvertedOnceAndRemoved)
{
    TempSettingsDir dir{"kest_look_"};
    ASSERT_TRUE(dir.dir.made());
    SavedLook saved;
    lang_codeset_override = "UTF-8";
    for (const char* value : {"yes", "no"}) {
        SCOPED_TRACE(value);
        write_ini(std::string("[sjis]\nenabled=") + value + "\n");
        lang_options_load();
        const int on = std::string(value) == "yes" ? 1 : 0;
        const std::string ini = read_ini();
        EXPECT_EQ(ini.find("[sjis]"), std::string::npos) << ini;
        std::string stored;
        ini_read("language", "sjis", "", stored, 16, main_ini_path);
        EXPECT_EQ(stored, std::to_string(on));
        ini_read("language", "multibyte", "", stored, 16, main_ini_path);
        EXPECT_EQ(stored, std::to_string(on));
        // "mbed" is missing: all three are decided from the locale.
        EXPECT_EQ(main_settings.lang_sjis, 0);
        EXPECT_EQ(lang_setting_multibyte, 0);
        // Loading again finds nothing left to convert.
        ini_write("language", "mbed", "1", main_ini_path);
        lang_options_load();
        EXPECT_EQ(main_settings.lang_sjis, on);
        EXPECT_EQ(lang_setting_multibyte, on);
    }
}

// ---- Section "styles" ----

TEST(FrameLook, StyleSettingsTakeTheirDefaultsOutOfRange)
{
    TempSettingsDir dir{"kest_look_"};
    ASSERT_TRUE(dir.dir.made());
    SavedLook saved;
    struct Case {
        const char* ini;
        int thin, font, size, buttons;
        long color;
    };
    const Case cases[] = {
        {"", 1, 1, 2, 0, -1},
        {"[styles]\nthin=7\nsize=0\ncolor=default\n", 1, 1, 2, 0, -1},
        {"[styles]\nthin=3\nfont=0\nsize=5\nbuttons=1\ncolor=255\n", 3, 0, 5, 1, 255},
        {"[styles]\nthin=-1\nsize=6\ncolor=red\n", 1, 1, 2, 0, -1},
        {"[styles]\nthin=0\nsize=1\ncolor=16777215\n", 0, 1, 1, 0, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        write_ini(c.ini);
        styles_load();
        EXPECT_EQ(visual_style.thin, c.thin);
        EXPECT_EQ(win_border_option, c.thin);
        EXPECT_EQ(visual_style.font, c.font);
        EXPECT_EQ(visual_style.size, c.size);
        EXPECT_EQ(visual_style.buttons, c.buttons);
        EXPECT_EQ(visual_style.color, c.color);
    }
}

// ---- The screen's colours ----

TEST(FrameLook, NearestColourFollowsTheScreenDepth)
{
    struct Case {
        ColorRgb in;
        int depth;
        ColorRgb out;
    };
    const Case cases[] = {
        {color_rgb_make(12, 34, 56), 32, color_rgb_make(12, 34, 56)},
        {color_rgb_make(12, 34, 56), 24, color_rgb_make(12, 34, 56)},
        // 5-6-5 and 5-5-5: low bits go, the top bits fill them again.
        {color_rgb_make(255, 255, 255), 16, color_rgb_make(255, 255, 255)},
        {color_rgb_make(0x13, 0x37, 0x7F), 16, color_rgb_make(0x10, 0x34, 0x7B)},
        {color_rgb_make(0x13, 0x37, 0x7F), 15, color_rgb_make(0x10, 0x31, 0x7B)},
        // Few colours: the nearest of the sixteen standard ones.
        {color_rgb_make(250, 10, 5), 8, color_rgb_make(255, 0, 0)},
        {color_rgb_make(100, 100, 100), 4, color_rgb_make(128, 128, 128)},
        {color_rgb_make(200, 200, 190), 8, color_rgb_make(192, 192, 192)},
        {color_rgb_make(0, 0, 0), 1, color_rgb_make(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ColorRgb out = 0xDEADBEEF;
        EXPECT_EQ(colour_nearest_at_depth(c.in, c.depth, &out), 1);
        EXPECT_EQ(out, c.out) << std::hex << c.in;
    }
}

// ---- Windows: captions, borders, focus ----

class FrameLookWindows : public ::testing::Test {
protected:
    HookGuard hooks;
    SavedLook look;
    TempSettingsDir settings{"kest_lookw_"};
    TestWire wire;
    Connection* conn = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(settings.dir.made());
        window_test_reset();
        app_install_subsystems();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        window_test_pump();
    }
    void TearDown() override
    {
        if (conn_is_live(conn))
            conn->socket = -1;
        window_test_reset();
    }

    WindowRecord* channel(const std::string& name)
    {
        WindowRecord* rec = window_test_open(name, kWinChannel, 0, conn);
        window_test_pump();
        return rec;
    }
    // The connection registered as "me" on irc.test, its lines to the wire.
    void register_link()
    {
        conn->registered = 1;
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        conn->live_identity[2] = "me";
        conn->server_name = "irc.test";
        irc_state(conn)->registration = 1;
    }
};

// The titles a frame's title bar takes, in order: each new one as the frame
// paints (the frame holds its title itself, the toolkit's stays empty).
struct TitlesShown : QObject {
    QStringList titles;
    QPointer<ChildFrame> frame;
    QString last;
    void watch(ChildFrame* f)
    {
        frame = f;
        last = f->title();
        f->installEventFilter(this);
    }
    void stop()
    {
        if (frame)
            frame->removeEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == frame && e->type() == QEvent::Paint && frame->title() != last) {
            last = frame->title();
            titles << last;
        }
        return false;
    }
};

TEST_F(FrameLookWindows, ACaptionShowsDecodedTextAndIsSetOnlyWhenItChanges)
{
    // The channel and its topics come from server lines.
    ASSERT_NO_FATAL_FAILURE(register_link());
    auto feed = [&](const std::string& line) {
        irc_dispatch_line(line, conn);
        window_test_pump();
    };
    feed(":me!u@h JOIN :#look");
    WindowRecord* rec = win_find_channel("#look", conn);
    ASSERT_TRUE(rec && rec->hwnd.get());
    auto* shown = qobject_cast<ChildFrame*>(win_container(rec->hwnd.get()));
    ASSERT_TRUE(shown);
    const QString head = shown->title().section(':', 0, 0);
    ASSERT_TRUE(head.startsWith("#look")) << head.toStdString();
    struct Case {
        const char* name;
        std::string topic;
        QString expected;
    };
    const Case cases[] = {
        {"legacy bytes", "caf\xE9 \x80 5", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC 5")},
        {"UTF-8 text", "caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
        {"codes", "\x02" "bold\x03" "4,5red\x0F", QString::fromUtf8("boldred")},
    };
    // The title bar takes a caption at its own pace; what it shows next is
    // read at once.
    auto title_bar_shows = [&](const QString& title) {
        return QTest::qWaitFor([&] { return shown->title() == title; }, 5000);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed(":op!u@h TOPIC #look :" + c.topic);
        EXPECT_EQ(win_shown_title(rec->hwnd.get()), head + ": " + c.expected);
        EXPECT_EQ(rec->hwnd.get()->windowTitle(), head + ": " + c.expected);
        EXPECT_TRUE(title_bar_shows(head + ": " + c.expected));
    }

    // The same caption again is not set again; a changed one is.
    feed(":op!u@h TOPIC #look :caf\xE9");
    ASSERT_TRUE(title_bar_shows(head + QString::fromUtf8(": caf\xC3\xA9")));
    TitlesShown changes;
    changes.watch(shown);
    win_update_title(rec, nullptr);
    feed(":op!u@h TOPIC #look :caf\xE9");
    QTest::qWait(3 * TextArea::kPaintGapMs);
    EXPECT_TRUE(changes.titles.isEmpty()) << changes.titles.join(" | ").toStdString();
    EXPECT_EQ(caption_get(rec), head.toStdString() + ": caf\xE9");

    // A title changed behind the caption's back is read as it is shown, and
    // the next update puts the caption back.
    shown->setWindowTitle("something else");
    EXPECT_EQ(caption_get(rec), "something else");
    win_update_title(rec, nullptr);
    EXPECT_EQ(caption_get(rec), head.toStdString() + ": caf\xE9");
    EXPECT_TRUE(title_bar_shows(head + QString::fromUtf8(": caf\xC3\xA9")));
    changes.stop();
}

// An MDI window's title bar paints a caption that holds formatting codes in
// its colours (the codes themselves not shown, the text the same as the
// plain title's); a plain caption is drawn by the style as before; a long
// coded caption stays inside the title bar's label. A channel's caption
// takes its topic without codes, so its title bar shows no colours.
TEST_F(FrameLookWindows, ATitleBarPaintsTheCaptionsColours)
{
    ASSERT_NO_FATAL_FAILURE(register_link());
    QWidget* status = conn->status_window.data();
    auto run_line = [&](const std::string& line) {
        script_exec_line(status, line.c_str(), nullptr, 0, nullptr, nullptr, conn);
        window_test_pump();
    };
    run_line("/window @paint");
    WindowRecord* rec = win_find_by_name("@paint", conn);
    ASSERT_TRUE(rec && rec->hwnd.get());
    auto* shown = qobject_cast<ChildFrame*>(win_container(rec->hwnd.get()));
    ASSERT_TRUE(shown);
    shown->resize(420, 200);
    shown->show();
    EXPECT_EQ(shown->style(), caption_style());
    const QColor red = draw_palette_colour(4), green = draw_palette_colour(9), blue = draw_palette_colour(12);
    // How many pixels of a frame's title bar are near a colour.
    auto near_count = [&](ChildFrame* frame, const QColor& want) {
        const QImage img = frame->grab().toImage();
        const int bar_height = frame->widget()->geometry().top();
        int n = 0;
        for (int y = 0; y < bar_height; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c(img.pixel(x, y));
                n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                         std::abs(c.blue() - want.blue()) < 60;
            }
        return n;
    };
    auto title_bar_shows = [](ChildFrame* frame, const QString& title) {
        return QTest::qWaitFor([&] { return frame->title() == title; }, 5000);
    };
    const struct {
        const char* what;
        std::string text;
        QString plain;  // the title without the codes
        bool coded;
        int red, green, blue;  // pixels wanted of each colour: 0 none, 1 some
    } cases[] = {
        {"colours", "\x03" "4RRRRRRRR \x03" "9GGGGGGGG", "@paint RRRRRRRR GGGGGGGG", true, 1, 1, 0},
        {"a background", "\x03" "0,12 on blue \x0F plain", "@paint  on blue  plain", true, 0, 0, 1},
        {"plain text", "nothing to colour", "@paint nothing to colour", false, 0, 0, 0},
        {"a long coded caption", "\x03" "4" + std::string(300, 'W'), "@paint " + QString(300, QLatin1Char('W')),
         true, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_line("/titlebar @paint " + c.text);
        ASSERT_TRUE(title_bar_shows(shown, c.plain)) << shown->title().toStdString();
        EXPECT_EQ(!shown->codedCaption().isEmpty(), c.coded);
        window_test_pump();
        EXPECT_EQ(near_count(shown, red) > 8, c.red != 0);
        EXPECT_EQ(near_count(shown, green) > 8, c.green != 0);
        EXPECT_EQ(near_count(shown, blue) > 8, c.blue != 0);
    }
    // The long caption is cut inside the label: the buttons at the bar's
    // right end are not painted over with its colour.
    const QImage img = shown->grab().toImage();
    const int bar_height = rec->hwnd.get()->geometry().top();
    int red_at_end = 0;
    for (int y = 0; y < bar_height; ++y)
        for (int x = img.width() - 40; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            red_at_end += c.red() > 180 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_EQ(red_at_end, 0);

    // A channel's topic with colours: its caption holds the words alone.
    irc_dispatch_line(":me!u@h JOIN :#paint", conn);
    window_test_pump();
    WindowRecord* chan = win_find_channel("#paint", conn);
    ASSERT_TRUE(chan);
    auto* chan_frame = qobject_cast<ChildFrame*>(win_container(chan->hwnd.get()));
    ASSERT_TRUE(chan_frame);
    chan_frame->resize(420, 200);
    chan_frame->show();
    irc_dispatch_line(":op!u@h TOPIC #paint :\x03" "4RRRRRRRR", conn);
    window_test_pump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chan_frame->title().endsWith(": RRRRRRRR"); }, 5000))
        << chan_frame->title().toStdString();
    EXPECT_TRUE(chan_frame->codedCaption().isEmpty());
    EXPECT_EQ(near_count(chan_frame, red), 0);
}

// A frame holds its title itself: the toolkit's title of the frame stays
// empty in the normal state, also across activations, and its title bar
// looks as the toolkit's own frame with that title looks (short titles
// centred, long ones shortened, active and inactive), and screen readers
// name it by that title. Maximised in a program
// with a menu bar, the frame's title is the toolkit's again and the program's
// caption shows it, as it does for the toolkit's own frame; it follows a
// change of title and a switch to another maximised window, and the caption
// comes back when the window is restored.
TEST_F(FrameLookWindows, AFrameHoldsItsTitleAndPaintsItAsTheToolkitWould)
{
    QMdiArea* mdi = window_test_mdi();
    ASSERT_TRUE(mdi);
    WindowRecord* a = channel("#held");
    WindowRecord* b = channel("#other");
    ASSERT_TRUE(a && b);
    auto* fa = qobject_cast<ChildFrame*>(win_container(a->hwnd.get()));
    auto* fb = qobject_cast<ChildFrame*>(win_container(b->hwnd.get()));
    ASSERT_TRUE(fa && fb);
    // The toolkit's own frame, with the same style and colours.
    auto* plain = new QMdiSubWindow;
    plain->setStyle(caption_style());
    plain->setWidget(new QWidget);
    mdi->addSubWindow(plain);
    plain->show();
    window_test_pump();

    const QString long_title = "#held " + QString(200, QLatin1Char('L')) + " end";
    const struct {
        const char* what;
        QString title;
        int width;
        bool active;
    } cases[] = {
        {"short, inactive", "#held kısa", 400, false},
        {"short, active", "#held kısa", 400, true},
        {"one character", "x", 300, false},
        {"long, inactive", long_title, 300, false},
        {"long, active", long_title, 300, true},
        {"long, wider", long_title, 500, false},
    };
    auto bar_of = [](QMdiSubWindow* frame) {
        const QImage img = frame->grab().toImage();
        const int bar = frame->widget()->geometry().top();
        // The label's room: the icon at the left and the buttons at the
        // right are the frames' own.
        return img.copy(40, 0, img.width() - 140, bar);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (QMdiSubWindow* f : std::initializer_list<QMdiSubWindow*>{fa, plain}) {
            f->showNormal();
            f->resize(c.width, 200);
            f->setPalette(fa->palette());
        }
        fa->setWindowTitle(c.title);
        plain->setWindowTitle(c.title);
        window_test_pump();
        EXPECT_EQ(fa->title(), c.title);
        EXPECT_TRUE(fa->windowTitle().isEmpty()) << fa->windowTitle().toStdString();
        // Screen readers name the frame by its title.
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(fa);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->text(QAccessible::Name), c.title);
        EXPECT_EQ(named->role(), QAccessible::Window);
        mdi->setActiveSubWindow(c.active ? plain : fb);
        window_test_pump();
        const QImage want = bar_of(plain);
        mdi->setActiveSubWindow(c.active ? static_cast<QMdiSubWindow*>(fa) : fb);
        window_test_pump();
        EXPECT_TRUE(fa->windowTitle().isEmpty());
        EXPECT_TRUE(fb->windowTitle().isEmpty());
        EXPECT_EQ(bar_of(fa), want);
    }
    // Activations leave every normal frame's toolkit title empty.
    for (QMdiSubWindow* f : std::initializer_list<QMdiSubWindow*>{fa, fb, plain, fb, fa}) {
        mdi->setActiveSubWindow(f);
        window_test_pump();
        EXPECT_TRUE(fa->windowTitle().isEmpty());
        EXPECT_TRUE(fb->windowTitle().isEmpty());
    }
    delete plain;
    window_test_pump();

    // Maximised under a menu bar: the program's caption shows the title.
    QMainWindow* main = window_test_frame.data();
    ASSERT_TRUE(main);
    main->setMenuBar(new QMenuBar);
    main->menuBar()->addMenu("Dosya");
    main->setWindowTitle("Kest");
    window_test_pump();
    fa->setWindowTitle("#held başlık");
    mdi->setActiveSubWindow(fa);
    fa->showMaximized();
    window_test_pump();
    EXPECT_EQ(fa->windowTitle(), QString("#held başlık"));
    EXPECT_EQ(main->windowTitle(), QString("Kest - [#held başlık]"));
    // A new title while maximised.
    fa->showTitle("#held yeni");
    window_test_pump();
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->windowTitle() == QString("Kest - [#held yeni]"); }, 5000))
        << main->windowTitle().toStdString();
    // Another window activated takes the maximised state and the caption.
    fb->setWindowTitle("#other başlık");
    mdi->setActiveSubWindow(fb);
    window_test_pump();
    ASSERT_TRUE(fb->isMaximized());
    EXPECT_TRUE(fa->windowTitle().isEmpty());
    EXPECT_EQ(fa->title(), QString("#held yeni"));
    EXPECT_EQ(main->windowTitle(), QString("Kest - [#other başlık]"));
    // Restored, the caption is the program's own again.
    fb->showNormal();
    window_test_pump();
    EXPECT_TRUE(fb->windowTitle().isEmpty());
    EXPECT_EQ(fb->title(), QString("#other başlık"));
    EXPECT_EQ(main->windowTitle(), QString("Kest"));
    // The maximised window closed: the one that comes up maximised in its
    // place gives the program's caption its title (a kick or a part closes
    // the window on top).
    fb->showMaximized();
    window_test_pump();
    ASSERT_EQ(main->windowTitle(), QString("Kest - [#other başlık]"));
    win_active = b->hwnd.get();  // the program brings up the next window itself
    QPointer<QMdiSubWindow> gone = fb;
    fb->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_test_pump();
    ASSERT_TRUE(gone.isNull());
    auto* next = qobject_cast<ChildFrame*>(mdi->activeSubWindow());
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->isMaximized());
    EXPECT_EQ(main->windowTitle(), QString("Kest - [%1]").arg(next->title()));
}

// The frame's title holds its own text, the scripts' title text and, while a
// window is maximised, that window's caption; each way one of them changes
// (the title command, another window, a new caption, a flash ending, a
// restore, the maximised window closing) leaves all three in place.
TEST_F(FrameLookWindows, TheFrameTitleKeepsTheScriptTextAndTheMaximisedCaptionTogether)
{
    SavedValues<std::string> extra{main_settings.app_title};
    QMdiArea* mdi = window_test_mdi();
    ASSERT_TRUE(mdi);
    auto* main = qobject_cast<QMainWindow*>(win_frame_handle());
    ASSERT_TRUE(main);
    // The menu bar takes a maximised window's buttons, as in the program.
    main->setMenuBar(new QMenuBar);
    main->menuBar()->addMenu("Dosya");
    WindowRecord* a = channel("#held");
    WindowRecord* b = channel("#other");
    ASSERT_TRUE(a && b);
    auto* fa = qobject_cast<ChildFrame*>(win_container(a->hwnd.get()));
    auto* fb = qobject_cast<ChildFrame*>(win_container(b->hwnd.get()));
    ASSERT_TRUE(fa && fb);
    caption_set(a, "#held başlık");
    caption_set(b, "#other başlık");
    window_test_pump();
    auto title = [&] { return main->windowTitle().toStdString(); };

    main_settings.app_title = "çğı İş";
    frame_update_title();
    window_test_pump();
    EXPECT_EQ(title(), "Kest çğı İş");
    mdi->setActiveSubWindow(fa);
    fa->showMaximized();
    window_test_pump();
    EXPECT_EQ(title(), "Kest çğı İş - [#held başlık]");

    // The title command while a window is maximised, twice each.
    const struct {
        const char* extra;
        const char* shown;
    } texts[] = {
        {"yeni", "Kest yeni - [#held başlık]"},
        {"x", "Kest x - [#held başlık]"},
        {"", "Kest - [#held başlık]"},
        {"\x02" "kalın" "\x02", "Kest kalın - [#held başlık]"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.extra);
        for (int i = 0; i < 2; ++i) {
            main_settings.app_title = t.extra;
            frame_update_title();
            window_test_pump();
            EXPECT_EQ(title(), t.shown);
        }
    }

    // Another window takes the maximised state and the caption.
    mdi->setActiveSubWindow(fb);
    window_test_pump();
    ASSERT_TRUE(fb->isMaximized());
    EXPECT_EQ(title(), "Kest kalın - [#other başlık]");
    // Its caption changes.
    caption_set(b, "#other yeni");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fb->title() == QString::fromUtf8("#other yeni"); }, 5000));
    window_test_pump();
    EXPECT_EQ(title(), "Kest kalın - [#other yeni]");

    // A flash shows its own title, then puts the whole one back; twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        flash_start(a->hwnd.get(), nullptr);
        if (!flash_find(main))
            flash_start(b->hwnd.get(), nullptr);
        ASSERT_TRUE(flash_find(main));
        for (int i = 0; i < 4; ++i)
            flash_tick();
        EXPECT_NE(title().find("[Mesaj Bekleniyor]"), std::string::npos) << title();
        flash_stop(main);
        flash_stop(a->hwnd.get());
        flash_stop(b->hwnd.get());
        window_test_pump();
        EXPECT_EQ(title(), "Kest kalın - [#other yeni]");
    }

    // Restored: the caption goes, the script's text stays.
    fb->showNormal();
    window_test_pump();
    EXPECT_EQ(title(), "Kest kalın");
    main_settings.app_title = "son";
    frame_update_title();
    window_test_pump();
    EXPECT_EQ(title(), "Kest son");

    // The maximised window closed: the one maximised in its place shows.
    fb->showMaximized();
    window_test_pump();
    ASSERT_EQ(title(), "Kest son - [#other yeni]");
    win_active = a->hwnd.get();
    QPointer<QMdiSubWindow> gone = fb;
    fb->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_test_pump();
    ASSERT_TRUE(gone.isNull());
    auto* next = qobject_cast<ChildFrame*>(mdi->activeSubWindow());
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->isMaximized());
    EXPECT_EQ(main->windowTitle(), QString::fromUtf8("Kest son - [%1]").arg(next->title()));
}

TEST_F(FrameLookWindows, ATitleBarTakesABurstOfCaptionsAsFewAndEndsOnTheNewest)
{
    ASSERT_NO_FATAL_FAILURE(register_link());
    irc_dispatch_line(":me!u@h JOIN :#busy", conn);
    window_test_pump();
    WindowRecord* rec = win_find_channel("#busy", conn);
    ASSERT_TRUE(rec && rec->hwnd.get());
    auto* frame = qobject_cast<ChildFrame*>(win_container(rec->hwnd.get()));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->title().contains("[1]"); }, 5000));
    TitlesShown shown;
    shown.watch(frame);

    // Members come in a burst, each changing the count in the caption.
    const int members = 60;
    for (int i = 0; i < members; ++i) {
        irc_dispatch_line(":n" + std::to_string(i) + "!u@h JOIN :#busy", conn);
        const std::string count = "[" + std::to_string(i + 2) + "]";
        // What the window shows next is read at once, wherever it is read.
        ASSERT_NE(caption_get(rec).find(count), std::string::npos) << caption_get(rec);
        ASSERT_TRUE(win_shown_title(rec->hwnd.get()).contains(QString::fromStdString(count)));
        ASSERT_TRUE(rec->hwnd.get()->windowTitle().contains(QString::fromStdString(count)));
    }
    const QString newest = win_shown_title(rec->hwnd.get());
    ASSERT_TRUE(newest.contains("[61]")) << newest.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->title() == newest; }, 5000));
    // Nothing older goes up after the newest.
    QTest::qWait(3 * TextArea::kPaintGapMs);
    EXPECT_EQ(frame->title(), newest);
    ASSERT_FALSE(shown.titles.isEmpty());
    EXPECT_EQ(shown.titles.back(), newest);
    EXPECT_LT(shown.titles.size(), members / 2) << shown.titles.join(" | ").toStdString();

    // A title set on the frame itself while one waits stays; the waiting
    // one is dropped.
    shown.titles.clear();
    irc_dispatch_line(":n100!u@h JOIN :#busy", conn);
    irc_dispatch_line(":n101!u@h JOIN :#busy", conn);
    frame->setWindowTitle("set on the frame");
    EXPECT_EQ(win_shown_title(rec->hwnd.get()), QString("set on the frame"));
    QTest::qWait(3 * TextArea::kPaintGapMs);
    EXPECT_EQ(frame->title(), QString("set on the frame"));
    EXPECT_EQ(caption_get(rec), "set on the frame");
    // The next caption goes up again.
    irc_dispatch_line(":n102!u@h JOIN :#busy", conn);
    EXPECT_TRUE(win_shown_title(rec->hwnd.get()).contains("[64]"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->title().contains("[64]"); }, 5000));
    shown.stop();
}

TEST_F(FrameLookWindows, TheWindowBorderAndFrameColoursFollowTheStyleSettings)
{
    write_ini("[styles]\nthin=2\ncolor=255\n");
    styles_load();
    WindowRecord* raised = channel("#raised");
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->border_style, 2);
    QColor light, dark;
    frame_colours(&light, &dark);
    EXPECT_EQ(dark, QColor(255, 0, 0));
    EXPECT_NE(light, dark);

    write_ini("[styles]\nthin=0\ncolor=default\n");
    styles_load();
    WindowRecord* plain = channel("#plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->border_style, 0);
    frame_colours(&light, &dark);
    EXPECT_EQ(dark, QApplication::palette().color(QPalette::Dark));
    EXPECT_EQ(light, QApplication::palette().color(QPalette::Light));
}

TEST_F(FrameLookWindows, TheFocusIsElsewhereOnlyInAWindowOutsideTheList)
{
    WindowRecord* rec = channel("#focus");
    ASSERT_TRUE(rec && rec->hwnd.get());
    QWidget* frame = rec->hwnd.get()->window();
    frame->show();
    QApplication::setActiveWindow(frame);
    rec->editbox.get()->setFocus();
    window_test_pump();
    EXPECT_EQ(focus_elsewhere(), 0);

    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    edit->setFocus();
    window_test_pump();
    EXPECT_EQ(focus_elsewhere(), 1);

    // A window that opens on the desktop now does not take the focus from
    // the dialog.
    // Its saved placement is on the desktop (and the next one's too).
    ini_write("windows", "Quiet", "30,300,40,200,0,0,0", main_ini_path);
    ini_write("windows", "Loud", "30,300,40,200,0,0,0", main_ini_path);
    WindowRecord* quiet = window_test_open("Quiet", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(quiet && quiet->hwnd.get());
    ASSERT_TRUE(quiet->hwnd.get()->isWindow());
    EXPECT_TRUE(quiet->hwnd.get()->testAttribute(Qt::WA_ShowWithoutActivating));

    dialog.hide();
    QApplication::setActiveWindow(frame);
    rec->editbox.get()->setFocus();
    window_test_pump();
    EXPECT_EQ(focus_elsewhere(), 0);
    // With the focus back in the frame, the next one opens as usual.
    WindowRecord* loud = window_test_open("Loud", kWinQuery, kQueryPrivate, conn);
    ASSERT_TRUE(loud && loud->hwnd.get());
    ASSERT_TRUE(loud->hwnd.get()->isWindow());
    EXPECT_FALSE(loud->hwnd.get()->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(FrameLookWindows, ActivationRepaintsTheCaptionOfEveryShownWindow)
{
    WindowRecord* one = channel("#one");
    WindowRecord* two = channel("#two");
    ASSERT_TRUE(one && two);
    QWidget* frame = one->hwnd.get()->window();
    frame->show();
    window_test_pump();
    QWidget* shown[2] = {win_container(one->hwnd.get()), win_container(two->hwnd.get())};
    PaintsSeen paints;
    paints.watch({shown[0], shown[1]});
    window_test_pump();
    paints.seen.clear();
    // Each activation change repaints them again, a second one too.
    for (int round = 1; round <= 2; ++round) {
        captions_repaint();
        window_test_pump();
        EXPECT_GE(paints.seen[shown[0]], round);
        EXPECT_GE(paints.seen[shown[1]], round);
    }
}

// ---- The frame's title ----

TEST_F(FrameLookWindows, TheTitleTextOfScriptsShowsInTheFrameAndItsIdentifier)
{
    SavedValues<std::string> title{main_settings.app_title};
    QWidget* frame = win_frame_handle();
    ASSERT_TRUE(frame);
    struct Case {
        std::string extra;
        QString shown;
    };
    const Case cases[] = {
        {"away \x02now\x02", QString::fromUtf8("Kest away now")},
        {"caf\xE9", QString::fromUtf8("Kest caf\xC3\xA9")},
        {"", QString::fromUtf8("Kest")},
    };
    for (const Case& c : cases) {
        main_settings.app_title = c.extra;
        frame_update_title();
        EXPECT_EQ(frame->windowTitle(), c.shown);
    }
}

}  // namespace
