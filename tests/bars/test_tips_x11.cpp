// Tips beside another program's full-screen window on a real X display: the
// test starts Xvfb and runs itself again on that display, where a window
// that the program does not know as full screen is marked full screen and
// active through the window manager's hints, set as a window manager sets
// them. Skipped when Xvfb is missing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef KEST_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "app/startup.h"
#include "app/window_open.h"
#include "app/window_wiring.h"
#include "bars/tips.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "model/tip_events.h"
#include "model/window_record.h"
#include "program/subsystems.h"
#include "support/hook_guard.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/xvfb_display.h"

namespace {

constexpr const char* kChildFlag = "KEST_TIPS_X_CHILD";

bool wait_until(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

#ifdef KEST_HAVE_XCB
xcb_connection_t* x_connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t x_atom(const char* name)
{
    xcb_connection_t* c = x_connection();
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// Sets a property as the window manager does, and waits until the display
// has it.
void x_set(xcb_window_t w, const char* property, xcb_atom_t type, const std::vector<std::uint32_t>& values)
{
    xcb_connection_t* c = x_connection();
    if (values.empty())
        xcb_delete_property(c, w, x_atom(property));
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, x_atom(property), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_window_t x_root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x_connection())).data->root;
}

// The state the window manager gives a window: full screen, and kept above
// the others when asked.
void mark_state(xcb_window_t w, bool fullscreen, bool above)
{
    std::vector<std::uint32_t> atoms;
    if (fullscreen)
        atoms.push_back(x_atom("_NET_WM_STATE_FULLSCREEN"));
    if (above)
        atoms.push_back(x_atom("_NET_WM_STATE_ABOVE"));
    x_set(w, "_NET_WM_STATE", XCB_ATOM_ATOM, atoms);
}

void mark_active(xcb_window_t w)
{
    x_set(x_root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {w});
}
#endif

// The child: on the X display, a tip of the first connection's status
// window, arranged as its timer does, beside a window that another program
// might have made full screen.
TEST(TipsUnderX, Child)
{
    if (!std::getenv(kChildFlag))
        GTEST_SKIP() << "run by TipsUnderX.HiddenWhileAnotherProgramFillsTheScreen";
#ifndef KEST_HAVE_XCB
    GTEST_SKIP() << "built without xcb";
#else
    HookGuard hooks;
    QPointer<QMainWindow> frame;
    test_app();
    test_frame_mdi(frame);
    frame->move(0, 0);
    QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = frame;
    app_wire_windows();
    app_wire_tips();
    tipopts_load();
    Connection* conn = conn_new_with_status(conn_list);
    ASSERT_TRUE(conn_is_live(conn));
    WindowRecord* status = win_record_of(conn->status_window.data());
    ASSERT_TRUE(status);
    ASSERT_EQ(tip_show(status, "x", "Başlık", "tam ekran denemesi", 60, "", 0, "", 0, nullptr), 1);
    Tip* tip = tip_list;
    auto shown = [&] {
        for (int i = 0; i < 30; ++i)
            tips_arrange();
        test_drain_events();
        return tip_list == tip && tip->hwnd && tip->hwnd->isVisible();
    };
    ASSERT_TRUE(wait_until(shown, 10000)) << "the tip never came into view";

    // Another program's window over the whole screen: a window of the
    // display that the program did not make.
    xcb_connection_t* c = x_connection();
    ASSERT_NE(c, nullptr);
    const QRect screen = frame->screen()->geometry();
    const xcb_window_t cover = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, x_root(), 0, 0, static_cast<std::uint16_t>(screen.width()),
                      static_cast<std::uint16_t>(screen.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, cover);
    auto place = [&](const QSize& size) {
        const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(size.width()),
                                        static_cast<std::uint32_t>(size.height())};
        xcb_configure_window(c, cover,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };

    const struct {
        const char* what;
        bool fullscreen, above, active, whole, hide_any;
        bool hidden;
    } cases[] = {
        {"full screen and active", true, false, true, true, true, true},
        {"full screen, kept above", true, true, true, true, true, true},
        {"not full screen", false, false, true, true, true, false},
        {"full screen but not active", true, false, false, true, true, false},
        {"full screen on part of the screen", true, false, true, false, true, false},
        {"only topmost ones hide, this one is not", true, false, true, true, false, false},
        {"only topmost ones hide, this one is", true, true, true, true, false, true},
        {"back to full screen and active", true, false, true, true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        place(k.whole ? screen.size() : screen.size() / 2);
        mark_state(cover, k.fullscreen, k.above);
        mark_active(k.active ? cover : static_cast<xcb_window_t>(XCB_WINDOW_NONE));
        tipopt_set(TIPOPT_HIDE_FULLSCREEN, k.hide_any ? 1 : 0);
        tips_arrange();
        test_drain_events();
        ASSERT_EQ(tip_list, tip);
        EXPECT_EQ(!tip->hwnd->isVisible(), k.hidden);
        // A hidden tip's time waits until it is in view again.
        EXPECT_EQ(tip->shown == 0, k.hidden);
    }
    xcb_destroy_window(c, cover);
    mark_active(static_cast<xcb_window_t>(XCB_WINDOW_NONE));
    tipopt_set(TIPOPT_HIDE_FULLSCREEN, 1);
    tip_free_all();
    win_close_all();
    conn_free_all();
    test_drain_events();
    frame_window = saved_frame;
    delete frame.data();
#endif
}

TEST(TipsUnderX, HiddenWhileAnotherProgramFillsTheScreen)
{
    if (!XvfbDisplay::installed())
        GTEST_SKIP() << "Xvfb is not installed";
#ifndef KEST_HAVE_XCB
    GTEST_SKIP() << "built without xcb";
#endif
    if (std::getenv(kChildFlag))
        GTEST_SKIP();

    XvfbDisplay x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb gave no display";
    const QString display = x.display();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(kChildFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget("/proc/self/exe"), {"--gtest_filter=TipsUnderX.Child"});
    ASSERT_TRUE(child.waitForStarted(5000));
    if (!child.waitForFinished(60000))
        child.kill();
    child.waitForFinished(2000);
    const std::string log = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(child.exitCode(), 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

}  // namespace
