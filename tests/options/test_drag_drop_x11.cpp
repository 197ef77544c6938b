// A file dragged with the real pointer on a real X display: the test starts
// Xvfb, runs itself again on that display (a channel window and a small
// source window that drags a text/uri-list), and moves the pointer with
// xdotool from the source onto the channel window. The rule for the file
// runs with the channel's name. Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <QDrag>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_wiring.h"
#include "app/window_open.h"
#include "irc/link/connections.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "options/drag_drop.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/script_engine.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/xvfb_display.h"

namespace {

// The variable both marks the child run and names the file it writes to. The child test skips
// without it, and the parent test skips with it, so a child never starts a child of its own.
constexpr const char* kChildFlag = "KEST_DND_CHILD_OUT";

// Starts a drag of one file when pressed.
class DragSource : public QLabel {
public:
    explicit DragSource(std::string path) : QLabel("sürükle"), path_(std::move(path)) {}

protected:
    // Each press starts one drag holding the file's URL. QDrag::exec runs its own event loop until
    // the drop or a cancel, so the xdotool mouseup is what ends it.
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path_))});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction);
    }

private:
    std::string path_;
};

// Pumps events in slices of up to 20 ms until done holds or ms run out, then returns done's final
// value. A done that never holds, as below, makes it a plain wait that still delivers events.
bool wait_for(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Returns the file's whole text, or an empty string while the file is missing, which the parent's
// polling relies on.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The child: on the X display, a channel window and the source; it writes
// the two points to drag between, then the rule's output once the drop ran.
TEST(DragDropUnderX, Child)
{
    const char* out = std::getenv(kChildFlag);
    if (!out)
        GTEST_SKIP() << "run by DragDropUnderX.FileDraggedOntoAChannel";
    HookGuard hooks;
    QPointer<QMainWindow> frame;
    test_app();
    test_frame_mdi(frame);
    frame->move(0, 0);
    test_script_engine_install();
    app_wire_windows();
    app_wire_text_area();
    drag_drop_install();
    // With this rule, dropping notes.txt echoes "plain: " and the arguments into the status
    // window, which the ran lambda looks for.
    dragdrop_set_rules(0, {"*.txt:/echo -s plain: $1-"});
    Connection* conn = conn_new_with_status(conn_list);
    ASSERT_TRUE(conn_is_live(conn));
    WindowOpenRequest request;
    request.name = "#surukle";
    request.type = kWinChannel;
    request.conn = conn;
    WindowRecord* chan = win_record_of(win_open(request));
    ASSERT_TRUE(chan && chan->text_area.get());
    test_drain_events();

    // The space in the path makes the expected result show it quoted as one argument.
    DragSource source("/tmp/kest drop/notes.txt");
    source.resize(120, 60);
    source.move(820, 600);
    source.show();
    QWidget* area = chan->text_area.get();
    ASSERT_TRUE(wait_for([&] { return source.isVisible() && area->isVisible() && frame->isVisible(); }, 5000));
    wait_for([] { return false; }, 500);
    // Both points are in global screen coordinates, as xdotool's mousemove takes them. The target
    // is a quarter across and halfway down the text area.
    const QPoint from = source.mapToGlobal(source.rect().center());
    const QPoint to = area->mapToGlobal(QPoint(area->width() / 4, area->height() / 2));
    {
        // The inner scope closes the stream, so the whole line is flushed before the parent reads
        // it.
        std::ofstream points(std::string(out) + ".points");
        points << from.x() << " " << from.y() << " " << to.x() << " " << to.y() << "\n";
    }
    // Returns the first status line holding "plain: ", from that text on. It returns an empty
    // string when there is no such line or no status window.
    auto ran = [&] {
        WindowRecord* status = win_record_of(conn->status_window.data());
        for (const StringNode* n = status ? status->lines : nullptr; n; n = n->next)
            if (std::size_t at = n->text.find("plain: "); at != std::string::npos)
                return n->text.substr(at);
        return std::string();
    };
    // If nothing arrives within 15 s, the empty result is still written. The parent then fails on
    // the comparison with the child's log instead of hanging.
    wait_for([&] { return !ran().empty(); }, 15000);
    std::ofstream(out) << ran() << "\n";
    win_close_all();
    conn_free_all();
    test_drain_events();
    drag_drop_uninstall();
    delete frame.data();
}

TEST(DragDropUnderX, FileDraggedOntoAChannel)
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (!XvfbDisplay::installed() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (std::getenv(kChildFlag))
        GTEST_SKIP();
    TempDir dir("kest_dndx");
    ASSERT_TRUE(dir.made());

    XvfbDisplay x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb gave no display";
    const QString display = x.display();

    const std::string out = dir.path + "result";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    // Forces the xcb platform, so the child's Qt opens on the Xvfb display named in DISPLAY.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(kChildFlag, QString::fromStdString(out));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same test binary, found through /proc/self/exe, run on the Child test
    // only.
    child.start(QFile::symLinkTarget("/proc/self/exe"), {"--gtest_filter=DragDropUnderX.Child"});
    ASSERT_TRUE(child.waitForStarted(5000));

    QElapsedTimer t;
    t.start();
    std::string points;
    // Polls every 100 ms for up to 20 s until the points file has text, and stops early if the
    // child exits.
    while (points.empty() && t.elapsed() < 20000 && child.state() == QProcess::Running) {
        child.waitForFinished(100);
        points = slurp(out + ".points");
    }
    std::istringstream in(points);
    int fx = 0, fy = 0, tx = 0, ty = 0;
    // All four numbers must parse. Otherwise the pointer never moves, and the assertion below
    // reports it with the child's log.
    const bool have_points = static_cast<bool>(in >> fx >> fy >> tx >> ty);
    if (have_points) {
        auto xdo = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(xdotool, args);
            p.waitForFinished(5000);
        };
        xdo({"mousemove", QString::number(fx), QString::number(fy)});
        xdo({"mousedown", "1"});
        // The drag moves in steps, as a hand does.
        for (int i = 1; i <= 10; ++i) {
            // Each step covers a tenth of the way. From x 880 to 200, step 3 lands at 880 +
            // (-680*3)/10 = 676, and step 10 lands exactly on the target.
            xdo({"mousemove", QString::number(fx + (tx - fx) * i / 10), QString::number(fy + (ty - fy) * i / 10)});
            QThread::msleep(50);
        }
        xdo({"mouseup", "1"});
    }
    // The 30 s bounds a hung child. The second wait reaps a killed one before its output is read.
    if (!child.waitForFinished(30000))
        child.kill();
    child.waitForFinished(2000);
    const std::string log = child.readAll().toStdString();
    ASSERT_TRUE(have_points) << log;
    // The expected text is the rule's "plain: " followed by the channel name, the quoted path and
    // the newline the child adds.
    EXPECT_EQ(slurp(out), "plain: #surukle \"/tmp/kest drop/notes.txt\"\n") << log;
}

}  // namespace
