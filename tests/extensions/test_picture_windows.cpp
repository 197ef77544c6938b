// Picture windows opened with /window -p: every draw command run by the
// script interpreter into a small window, its back buffer compared with
// the picture the command must leave (pixels it must set and pixels it must
// leave alone); pictures drawn from files and the image cache; saves to BMP,
// PNG and JPEG read back and compared, and a failed save leaving the old
// file; $getdot, $click and $pic; the errors; hostile sizes; and the mouse
// handlers of custom and picture windows run by clicks on the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "app/frame_layout.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "core/files.h"
#include "core/options.h"
#include "core/string_list.h"
#include "display/child_controls.h"
#include "display/editbox.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "display/pictures.h"
#include "display/window_lines.h"
#include "extensions/picture_files.h"
#include "bars/picture_files.h"
#include "extensions/picture_windows.h"
#include "irc/link/connections.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/cpu_time.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"
#include "support/time_limit.h"

namespace {

namespace fs = std::filesystem;

QPointer<QMainWindow> g_frame;

void pump()
{
    test_drain_events();
}

// The palette colour of an index and an RGB number as the buffer holds them.
QRgb pal(int index)
{
    return color_rgb_to_argb(color_rgb(static_cast<std::uint32_t>(index)));
}

QRgb rgb_number(unsigned value)
{
    return color_rgb_to_argb(value & 0xFFFFFF);
}

// A pixel list: the expected picture is the background with these set.
struct Dot {
    int x, y;
    QRgb c;
};

class PictureWindows : public ::testing::Test {
    HookGuard hooks_;
    SavedValues<int> saved_depth_{color_screen_depth};

protected:
    TempSettingsDir temp{"kest_picture_"};
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(temp.made());
        fs::create_directories(temp.path() + "logs");  // the status window's log
        reset_windows();
        app_install_subsystems();
        beep_play_hook = [](int) {};
        color_screen_depth = 32;
        picture_cache_free_all();
        remote_files_free_all();
        conn = conn_new_with_status(conn_list);
        ASSERT_TRUE(conn);
        status = win_record_of(conn->status_window.data());
        ASSERT_TRUE(status);
        conn->connected = 1;
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);
        conn->live_identity[2] = "me";
    }

    void TearDown() override
    {
        picture_cache_free_all();
        remote_files_free_all();
        if (conn_is_live(conn))
            conn->socket = -1;
        reset_windows();
    }

    static void reset_windows()
    {
        test_frame_mdi(g_frame);
        app_exit_mode = 0;
        options_reset();
        for (Connection* c = conn_list; c; c = c->next)
            c->socket = -1;
        win_close_all();
        conn_free_all();
        while (win_list)
            win_record_free(win_list);
        win_active = nullptr;
        win_last_activated = nullptr;
        pump();
        win_cascade_reset();
        win_custom_request = CustomWindowRequest();
        pump();
    }

    // Runs a line as a script runs it, in the status window.
    int run(const std::string& line)
    {
        const int r = script_exec_line(status->hwnd.get(), line.c_str(), nullptr, 1, nullptr, nullptr, conn);
        pump();
        return r;
    }

    // The status window's lines without the separators around a command's
    // output.
    std::vector<std::string> status_lines() const
    {
        std::vector<std::string> out;
        for (const StringNode* n = status->lines; n; n = n->next)
            if (n->text != "-" && !n->text.empty())
                out.push_back(n->text);
        return out;
    }

    std::string last_status_line() const
    {
        const auto lines = status_lines();
        return lines.empty() ? std::string() : lines.back();
    }

    // A picture window with a text area of the size.
    WindowRecord* open_picture(const std::string& name, int w, int h)
    {
        run("/window -pf " + name + " 0 0 " + std::to_string(w) + " " + std::to_string(h));
        WindowRecord* rec = win_find_by_name(name, nullptr);
        return picture_of(rec) ? rec : nullptr;
    }

    static QImage& buffer(WindowRecord* rec) { return picture_of(rec)->buffer; }

    static QImage expected_with(const QImage& like, const std::vector<Dot>& dots)
    {
        QImage out(like.size(), QImage::Format_RGB32);
        out.fill(picture_background());
        for (const Dot& d : dots)
            out.setPixel(d.x, d.y, d.c);
        return out;
    }

    // The differing pixels, for the failure message.
    static std::string differences(const QImage& got, const QImage& want)
    {
        std::string out;
        int n = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if ((got.pixel(x, y) | 0xFF000000u) != (want.pixel(x, y) | 0xFF000000u) && n++ < 12)
                    out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        return n ? std::to_string(n) + " pixels differ:" + out : std::string();
    }

    const std::vector<std::string>& sent() { return wire.lines(); }

    ScriptFile* load_script(const std::string& name, const std::vector<std::string>& lines)
    {
        std::ofstream out(temp.path() + name);
        for (const auto& l : lines)
            out << l << "\n";
        out.close();
        return remote_file_load(temp.path() + name, kRemoteScript, 9999, nullptr);
    }
};

// The border pixels of the box [l, r) x [t, b).
std::vector<Dot> border(int l, int t, int r, int b, QRgb c)
{
    std::vector<Dot> out;
    for (int x = l; x < r; ++x) {
        out.push_back({x, t, c});
        out.push_back({x, b - 1, c});
    }
    for (int y = t; y < b; ++y) {
        out.push_back({l, y, c});
        out.push_back({r - 1, y, c});
    }
    return out;
}

std::vector<Dot> box(int l, int t, int r, int b, QRgb c)
{
    std::vector<Dot> out;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            out.push_back({x, y, c});
    return out;
}

std::vector<Dot> box_dots(int l, int t, int r, int b, QRgb c)
{
    return box(l, t, r, b, c);
}

std::vector<Dot> joined(std::vector<std::vector<Dot>> parts)
{
    std::vector<Dot> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every second pixel along the outline, walking from the top-left corner
// along the top, down the right side, back along the bottom and up the left.
std::vector<Dot> dotted(int l, int t, int r, int b, QRgb c)
{
    std::vector<QPoint> path;
    for (int x = l; x < r; ++x)
        path.emplace_back(x, t);
    for (int y = t + 1; y < b; ++y)
        path.emplace_back(r - 1, y);
    for (int x = r - 2; x >= l; --x)
        path.emplace_back(x, b - 1);
    for (int y = b - 2; y > t; --y)
        path.emplace_back(l, y);
    std::vector<Dot> out;
    for (std::size_t k = 0; k < path.size(); k += 2)
        out.push_back({path[k].x(), path[k].y(), c});
    return out;
}

QRgb not_xor(QRgb s, QRgb d)
{
    return 0xFF000000u | (~(s ^ d) & 0xFFFFFFu);
}

// ---- The exact draw commands ----

TEST_F(PictureWindows, EachDrawCommandSetsItsPixelsAndLeavesTheRestAlone)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    ASSERT_TRUE(pic);
    ASSERT_GE(buffer(pic).width(), 30);
    ASSERT_GE(buffer(pic).height(), 20);
    const QRgb c4 = pal(4), c2 = pal(2), bg = picture_background();
    const QRgb red = rgb_number(255);

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<Dot> dots;
    };
    const std::vector<Case> cases = {
        {"one-pixel dots", {"/drawdot @pic 4 1 3 5 7 9 0 0"}, {{3, 5, c4}, {7, 9, c4}, {0, 0, c4}}},
        {"dot size 0 is 1", {"/drawdot @pic 4 0 3 5"}, {{3, 5, c4}}},
        {"dot size 5000 is 1", {"/drawdot @pic 4 5000 3 5"}, {{3, 5, c4}}},
        {"dot in RGB", {"/drawdot -r @pic 255 1 1 1"}, {{1, 1, red}}},
        {"dot off the buffer", {"/drawdot @pic 4 1 -1 -1 400 2"}, {}},
        // Numbers a script computed ($calc halves) count by their whole
        // part, whatever the locale's decimal sign.
        {"dots at decimal places", {"/drawdot @pic 4 1.9 3.7 5.2 -0.5 .9 +7. 9.99"},
         {{3, 5, c4}, {0, 0, c4}, {7, 9, c4}}},
        {"dot colour with a fraction", {"/drawdot -r @pic 255.5 1 1 1"}, {{1, 1, red}}},
        {"rectangle of decimals", {"/drawrect @pic 4 1.5 2.5 3.49 5.5 4.99"}, border(2, 3, 7, 7, c4)},
        {"hollow rectangle", {"/drawrect @pic 4 1 2 3 5 4"}, border(2, 3, 7, 7, c4)},
        {"three nested outlines", {"/drawrect @pic 4 3 2 3 10 9"},
         joined({border(2, 3, 12, 12, c4), border(3, 4, 11, 11, c4), border(4, 5, 10, 10, c4)})},
        {"filled rectangle", {"/drawrect -f @pic 4 1 2 3 5 4"}, box(2, 3, 7, 7, c4)},
        {"three nested filled", {"/drawrect -f @pic 4 3 2 3 10 9"}, box(2, 3, 12, 12, c4)},
        // Not-xor: a pixel of an even number of the boxes is unchanged.
        {"three nested filled, not-xor", {"/drawrect -fi @pic 4 3 2 3 10 9"},
         joined({border(2, 3, 12, 12, not_xor(c4, bg)), box(4, 5, 10, 10, not_xor(c4, bg))})},
        // A pen wider than half the box: the inner boxes turn inside out
        // and reach past the outermost.
        {"pen wider than the box", {"/drawrect -f @pic 4 6 10 10 2 2"}, box(7, 7, 15, 15, c4)},
        {"pen wider than the box, not-xor", {"/drawrect -fi @pic 4 6 10 10 2 2"},
         joined({border(7, 7, 15, 15, not_xor(c4, bg)), border(9, 9, 13, 13, not_xor(c4, bg)),
                 box(10, 10, 12, 12, not_xor(c4, bg))})},
        {"filled, one pixel from the edges", {"/drawrect -f @pic 4 1 -1 -1 3 2"}, box(0, 0, 2, 1, c4)},
        {"reversed corners", {"/drawrect @pic 4 1 7 7 -5 -4"}, border(2, 3, 7, 7, c4)},
        {"zero size sets one pixel", {"/drawrect @pic 4 1 5 6 0 0"}, {{5, 6, c4}}},
        {"two rectangles", {"/drawrect @pic 4 1 0 0 2 2 10 10 2 2"},
         joined({box(0, 0, 2, 2, c4), box(10, 10, 12, 12, c4)})},
        {"dotted outline", {"/drawrect -c @pic 4 1 2 3 6 5"}, dotted(2, 3, 8, 8, c4)},
        {"rectangle in RGB", {"/drawrect -r @pic 255 1 2 3 5 4"}, border(2, 3, 7, 7, red)},
        {"not-xor pen", {"/drawrect -i @pic 4 1 2 3 5 4"}, border(2, 3, 7, 7, not_xor(c4, bg))},
        {"not-xor twice restores", {"/drawrect -i @pic 4 1 2 3 5 4", "/drawrect -i @pic 4 1 2 3 5 4"},
         border(2, 3, 7, 7, not_xor(c4, not_xor(c4, bg)))},
        {"fill inside a border",
         {"/drawrect @pic 4 1 2 3 5 4", "/drawfill @pic 2 4 4 5"},
         joined({border(2, 3, 7, 7, c4), box(3, 4, 6, 6, c2)})},
        {"fill started on the border fills nothing",
         {"/drawrect @pic 4 1 2 3 5 4", "/drawfill @pic 2 4 2 3"}, border(2, 3, 7, 7, c4)},
        {"surface fill leaves the enclosed part",
         {"/drawrect @pic 4 1 2 3 5 4",
          "/drawfill -rs @pic " + std::to_string(color_rgb(2)) + " " + std::to_string(color_rgb(kColorBackground)) + " 0 0"},
         {}},  // filled in below
        {"fill from the middle reaches every edge", {"/drawfill @pic 2 4 10 10"}, {}},  // filled in below
        {"replace a colour", {"/drawrect @pic 4 1 2 3 5 4", "/drawreplace @pic 4 2"}, border(2, 3, 7, 7, c2)},
        {"replace within an area", {"/drawrect @pic 4 1 2 3 5 4", "/drawreplace @pic 4 2 0 0 4 100"},
         {}},  // filled in below
        {"scroll an area", {"/drawdot @pic 4 1 5 5 9 9 0 0", "/drawscroll @pic 2 1 0 0 10 10"},
         {{7, 6, c4}, {0, 0, c4}, {2, 1, c4}}},
        {"copy within the window, overlapping",
         {"/drawdot @pic 4 1 0 0", "/drawdot @pic 2 1 1 0", "/drawcopy @pic 0 0 3 1 @pic 1 0"},
         {{0, 0, c4}, {1, 0, c4}, {2, 0, c2}, {3, 0, bg}}},
        {"copy stretched to double", {"/drawdot @pic 4 1 0 0", "/drawcopy @pic 0 0 1 1 @pic 10 10 2 2"},
         {{0, 0, c4}, {10, 10, c4}, {11, 10, c4}, {10, 11, c4}, {11, 11, c4}}},
        {"scroll two areas",
         {"/drawdot @pic 4 1 1 1 21 1", "/drawscroll @pic 1 0 0 0 5 5 0 1 20 0 5 5"},
         {{2, 1, c4}, {21, 2, c4}}},
        {"merge-paint copy", {"/drawdot @pic 4 1 0 0", "/drawdot -r @pic 0 1 5 5", "/drawcopy -i @pic 0 0 1 1 @pic 5 5"},
         {{0, 0, c4}, {5, 5, 0xFF000000u | (~c4 & 0xFFFFFFu)}}},
        {"copy with a transparent colour",
         {"/drawdot @pic 4 1 0 0", "/drawdot @pic 2 1 21 0", "/drawdot @pic 2 1 20 0",
          "/drawcopy -t @pic " + std::to_string(color_rgb(kColorBackground)) + " 0 0 2 1 @pic 20 0"},
         {{0, 0, c4}, {20, 0, c4}, {21, 0, c2}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("/clear @pic");
        for (const std::string& line : c.lines)
            EXPECT_EQ(run(line), 1) << line << ": " << last_status_line();
        std::vector<Dot> dots = c.dots;
        QImage want = expected_with(buffer(pic), dots);
        if (std::string(c.what) == "surface fill leaves the enclosed part") {
            want.fill(c2);
            for (const Dot& d : border(2, 3, 7, 7, c4))
                want.setPixel(d.x, d.y, d.c);
            for (const Dot& d : box(3, 4, 6, 6, bg))
                want.setPixel(d.x, d.y, d.c);
        } else if (std::string(c.what) == "fill from the middle reaches every edge") {
            want.fill(c2);
        } else if (std::string(c.what) == "replace within an area") {
            for (const Dot& d : border(2, 3, 7, 7, c4))
                want.setPixel(d.x, d.y, d.x < 4 ? c2 : c4);
        }
        EXPECT_EQ(differences(buffer(pic), want), "");
    }
}

TEST_F(PictureWindows, MoreSwitchesOfFillRotationAndCopies)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    ASSERT_TRUE(pic);
    const QRgb c4 = pal(4), bg = picture_background();
    // A fill pattern from a file: red and green side by side.
    QImage pattern(2, 1, QImage::Format_RGB32);
    pattern.setPixel(0, 0, qRgb(255, 0, 0));
    pattern.setPixel(1, 0, qRgb(0, 255, 0));
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "stripes.bmp", pattern));
    run("/drawrect @pic 4 1 2 3 5 4");
    EXPECT_EQ(run("/drawfill @pic 2 4 4 5 stripes.bmp"), 1) << last_status_line();
    std::vector<Dot> want = border(2, 3, 7, 7, c4);
    for (const Dot& d : box(3, 4, 6, 6, 0))
        want.push_back({d.x, d.y, pattern.pixel(d.x % 2, 0)});
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // Rotation centred on its area, and a background colour of its own for
    // the corners a turn by 45 leaves.
    run("/clear @pic");
    run("/drawrect -f @pic 4 1 10 10 4 2");
    run("/drawrot -c @pic 90 10 10 4 2");
    // The turned copy goes over the area; what it does not cover stays.
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), joined({box(11, 9, 13, 13, c4), box(10, 10, 14, 12, c4)}))), "");
    EXPECT_EQ(picture_of(pic)->extent_y, 13);
    run("/clear @pic");
    run("/drawrect -f @pic 4 1 10 10 8 8");
    run("/drawrot -b @pic 255 45 10 10 8 8");
    EXPECT_EQ(buffer(pic).pixel(10, 10), rgb_number(255)) << "a corner takes the given background";
    EXPECT_EQ(buffer(pic).pixel(15, 15), c4) << "the middle keeps the square";
    // Stretched back into its area.
    run("/clear @pic");
    run("/drawrect -f @pic 4 1 10 10 4 2");
    run("/drawrot -f @pic 90 10 10 4 2");
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), box(10, 10, 14, 12, c4))), "");

    // The extent: a replace in a small area does not shrink it.
    run("/clear @pic");
    run("/drawdot @pic 4 1 20 15");
    run("/drawreplace @pic 4 2 0 0 4 4");
    EXPECT_EQ(picture_of(pic)->extent_x, 21);
    EXPECT_EQ(picture_of(pic)->extent_y, 16);
    // A copy grows the extent of the window drawn into.
    run("/window -p @two");
    WindowRecord* two = win_find_by_name("@two", nullptr);
    ASSERT_TRUE(picture_of(two));
    EXPECT_EQ(run("/drawcopy @pic 20 15 1 1 @two 7 8"), 1);
    EXPECT_EQ(buffer(two).pixel(7, 8), c4);
    EXPECT_EQ(picture_of(two)->extent_x, 8);
    EXPECT_EQ(picture_of(two)->extent_y, 9);
    EXPECT_EQ(buffer(pic).pixel(7, 8), bg);

    // -h raises the activity of a window the user is not looking at.
    win_activate(status->hwnd, 0);
    pump();
    pic->activity = 0;
    run("/drawdot -n @pic 4 1 1 1");
    EXPECT_EQ(pic->activity, 0);
    run("/drawdot -hn @pic 4 1 1 1");
    EXPECT_EQ(pic->activity, 1);
}

// The RGB numbers of -t (/drawcopy, /drawpic) and -b (/drawrot) count by
// their low 24 bits: a number above 16,777,215 names the colour of those
// bits, not black; a negative one those of its two's complement.
TEST_F(PictureWindows, RgbNumbersTakeTheirLowTwentyFourBits)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    WindowRecord* two = open_picture("@two", 40, 30);
    ASSERT_TRUE(pic && two);
    const QRgb c4 = pal(4), c2 = pal(2), bg = picture_background();
    QImage spot(4, 4, QImage::Format_RGB32);
    spot.fill(qRgb(255, 0, 255));
    spot.setPixel(1, 1, qRgb(255, 255, 0));
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "spot.bmp", spot));
    const long long high = 1LL << 24;
    const struct {
        long long white, magenta, green;  // the numbers given
    } numbers[] = {
        {0xFFFFFF, 0xFF00FF, 0x00FF00},
        {high + 0xFFFFFF, high * 5 + 0xFF00FF, high * 255 + 0x00FF00},
        {-1, -(0x1000000LL - 0xFF00FF), -(0x1000000LL - 0x00FF00)},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(std::to_string(n.white));
        // A copy with the white of the first window transparent.
        run("/clear @pic");
        run("/drawrect -f @two 2 1 0 0 40 30");
        run("/drawrect -f @pic 4 1 5 5 2 2");
        EXPECT_EQ(run("/drawcopy -t @pic " + std::to_string(n.white) + " 4 4 4 4 @two 0 0"), 1) << last_status_line();
        EXPECT_EQ(differences(buffer(two), expected_with(buffer(two), joined({box(0, 0, 40, 30, c2),
                                                                               box(1, 1, 3, 3, c4)}))),
                  "");
        // A picture with its magenta transparent.
        run("/clear @pic");
        EXPECT_EQ(run("/drawpic -t @pic " + std::to_string(n.magenta) + " 10 10 spot.bmp"), 1) << last_status_line();
        EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), {{11, 11, qRgb(255, 255, 0)}})), "");
        // A turn by 45 whose corners take the green.
        run("/clear @pic");
        run("/drawrect -f @pic 4 1 10 10 8 8");
        EXPECT_EQ(run("/drawrot -b @pic " + std::to_string(n.green) + " 45 10 10 8 8"), 1) << last_status_line();
        EXPECT_EQ(buffer(pic).pixel(10, 10), rgb_number(0x00FF00));
        EXPECT_EQ(buffer(pic).pixel(15, 15), c4);
        EXPECT_EQ(buffer(pic).pixel(0, 0), bg);
    }
}

TEST_F(PictureWindows, IconsAreDrawnAtTheSizeAsked)
{
    WindowRecord* pic = open_picture("@pic", 60, 50);
    ASSERT_TRUE(pic);
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(icon.save(QString::fromStdString(temp.path() + "blue.ico"), "ICO"));
    struct Case {
        const char* line;
        int side;
    } cases[] = {{"/drawpic -g1 @pic 0 0 blue.ico", 16}, {"/drawpic @pic 0 0 blue.ico", 32},
                 {"/drawpic -g3 @pic 0 0 blue.ico", 48}, {"/drawpic -o @pic 0 0 0 blue.ico", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        run("/clear @pic");
        EXPECT_EQ(run(c.line), 1) << last_status_line();
        EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), box(0, 0, c.side, c.side, qRgb(0, 0, 255)))), "");
    }
    EXPECT_EQ(run("/drawpic -o @pic 0 0 5 blue.ico"), 0) << "no fifth icon";
    EXPECT_EQ(last_status_line(), "* /drawpic: Dosyası 'blue.ico' bölümüne yüklenirken hata oluştu");

    // A BMP file under another name is drawn as an icon file; cut short, it
    // is refused rather than drawn with the memory's old contents past its
    // end. Whole, it draws.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "whole.dat", red));
    std::vector<char> bytes;
    {
        std::ifstream in(temp.path() + "whole.dat", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 100u);
    bytes.resize(bytes.size() / 2);
    {
        std::ofstream out(temp.path() + "cut.dat", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -g3 @pic 0 0 cut.dat"), 0);
    EXPECT_EQ(last_status_line(), "* /drawpic: Dosyası 'cut.dat' bölümüne yüklenirken hata oluştu");
    EXPECT_EQ(buffer(pic).pixel(0, 0), picture_background());
    EXPECT_EQ(run("/drawpic -g3 @pic 0 0 whole.dat"), 1) << last_status_line();
    EXPECT_EQ(buffer(pic).pixel(39, 29), qRgb(255, 0, 0));
}

TEST_F(PictureWindows, NamedPipesAreNeitherPicturesNorIcons)
{
    WindowRecord* pic = open_picture("@pic", 60, 50);
    ASSERT_TRUE(pic);
    // Pipes that already hold a whole picture: still nothing is read from
    // them (one with no writer would hold the program in its open).
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    for (const char* name : {"pipe.xpm", "pipe.png"}) {
        SCOPED_TRACE(name);
        const std::string file = temp.path() + name;
        ASSERT_TRUE(blue.save(QString::fromStdString(file), std::string(name).ends_with(".png") ? "PNG" : "XPM"));
        std::vector<char> bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_FALSE(bytes.empty());
        bytes.resize(32768, '\n');
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        run("/clear @pic");
        EXPECT_EQ(run(std::string("/drawpic @pic 0 0 ") + name), 0);
        EXPECT_NE(buffer(pic).pixel(0, 0), qRgb(0, 0, 255));
        ::close(fd);
        fs::remove(file);
    }
}

// A script opens a window and draws at once, before any event is handled:
// the buffer has the window's size already.
TEST_F(PictureWindows, DrawingRightAfterOpeningReachesTheWholeWindow)
{
    EXPECT_EQ(script_exec_line(status->hwnd.get(),
                               "/window -pf @now 20 20 300 200 | drawrect -f @now 4 1 0 0 300 200 | "
                               "drawdot @now 2 1 250 150",
                               nullptr, 1, nullptr, nullptr, conn),
              1);
    WindowRecord* now = win_find_by_name("@now", nullptr);
    ASSERT_TRUE(picture_of(now));
    EXPECT_GE(buffer(now).width(), 251);
    EXPECT_GE(buffer(now).height(), 151);
    EXPECT_EQ(buffer(now).pixel(250, 150), pal(2));
    EXPECT_EQ(buffer(now).pixel(200, 100), pal(4));
    pump();
    EXPECT_EQ(buffer(now).pixel(250, 150), pal(2)) << "kept when the window is laid out";
    EXPECT_EQ(buffer(now).pixel(200, 100), pal(4));
}

// The same on the desktop: a top-level picture window, with its frame or
// without one, is drawn into at once by the script that opened it, and
// what was drawn is still there once the window is shown and laid out.
TEST_F(PictureWindows, DrawingRightAfterOpeningADesktopWindowReachesTheWholeWindow)
{
    struct Case {
        const char* name;
        const char* open;
    };
    const Case cases[] = {
        {"@dsk", "/window -pd @dsk 40 40 300 200"},
        {"@dskf", "/window -pdf @dskf 60 60 300 200"},
        {"@dskl", "/window -pdk0 +l @dskl 80 80 300 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        const std::string name = c.name;
        EXPECT_EQ(script_exec_line(status->hwnd.get(),
                                   (std::string(c.open) + " | drawrect -f " + name + " 4 1 10 10 200 150 | drawdot " +
                                    name + " 2 1 250 150")
                                       .c_str(),
                                   nullptr, 1, nullptr, nullptr, conn),
                  1);
        WindowRecord* rec = win_find_by_name(name, nullptr);
        ASSERT_TRUE(picture_of(rec));
        ASSERT_TRUE(rec->hwnd && rec->hwnd->isWindow()) << "a window of its own on the desktop";
        EXPECT_GE(buffer(rec).width(), 251);
        EXPECT_GE(buffer(rec).height(), 151);
        EXPECT_EQ(buffer(rec).pixel(200, 150), pal(4));
        EXPECT_EQ(buffer(rec).pixel(250, 150), pal(2));
        EXPECT_EQ(buffer(rec).pixel(215, 100), picture_background()) << "right of the rectangle";
        pump();
        EXPECT_EQ(buffer(rec).pixel(200, 150), pal(4)) << "kept when the window is laid out";
        EXPECT_EQ(buffer(rec).pixel(250, 150), pal(2));
        run("/window -c " + name);
    }
}

// A window opened out of sight (hidden, or minimised) has the picture of
// the window it was asked for, as one opened in view does: a script that
// draws into a hidden window and saves it gets a picture of that size.
// Each is drawn into at its far corner before any event is handled, and
// keeps the picture and its size when the events come.
TEST_F(PictureWindows, APictureWindowOpenedOutOfSightHasTheSizeAskedFor)
{
    const struct {
        const char* name;
        const char* switches;
    } cases[] = {
        {"@gorunur", "-pf"}, {"@gizli", "-pfh"}, {"@kucuk", "-pfn"},
        {"@masada", "-pfd"}, {"@masadagizli", "-pfhd"},
    };
    QSize in_view, on_desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        const std::string name = c.name;
        EXPECT_EQ(script_exec_line(status->hwnd.get(),
                                   ("/window " + std::string(c.switches) + " " + name + " 30 30 290 170").c_str(),
                                   nullptr, 1, nullptr, nullptr, conn),
                  1);
        WindowRecord* rec = win_find_by_name(name, nullptr);
        ASSERT_TRUE(picture_of(rec));
        const bool desktop = std::string(c.switches).find('d') != std::string::npos;
        QSize& want = desktop ? on_desktop : in_view;
        if (!want.isValid())
            want = buffer(rec).size();  // the window opened in view
        EXPECT_GE(want.width(), 280);
        EXPECT_LE(want.width(), 290);
        EXPECT_GE(want.height(), 160);
        EXPECT_LE(want.height(), 170);
        const std::string corner = std::to_string(want.width() - 1) + " " + std::to_string(want.height() - 1);
        EXPECT_EQ(script_exec_line(status->hwnd.get(),
                                   ("/drawdot " + name + " 4 1 " + corner + " | drawsave " + name + " " +
                                    temp.path() + "out.bmp")
                                       .c_str(),
                                   nullptr, 1, nullptr, nullptr, conn),
                  1);
        EXPECT_EQ(buffer(rec).size(), want);
        EXPECT_EQ(buffer(rec).pixel(want.width() - 1, want.height() - 1), pal(4));
        EXPECT_EQ(QImage(QString::fromStdString(temp.path() + "out.bmp")).size(), want);
        pump();
        EXPECT_EQ(buffer(rec).size(), want) << "the same once the events are handled";
        EXPECT_EQ(buffer(rec).pixel(want.width() - 1, want.height() - 1), pal(4));
        run("/window -c " + name);
        pump();
    }
}

// A draw command typed into the status window's input box.
TEST_F(PictureWindows, ADrawCommandTypedByTheUser)
{
    WindowRecord* pic = open_picture("@pic", 20, 20);
    ASSERT_TRUE(pic && status->editbox.get());
    QWidget* box = status->editbox.get();
    QTest::keyClicks(box, "/drawrect -f @pic 4 1 1 1 3 3");
    QTest::keyClick(box, Qt::Key_Return);
    pump();
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), box_dots(1, 1, 4, 4, pal(4)))), "");
}

// Shapes drawn by the painter: they stay inside their box, cover its
// middle when filled, and leave everything else alone.
TEST_F(PictureWindows, ShapesStayInsideTheirBoxes)
{
    WindowRecord* pic = open_picture("@pic", 60, 50);
    ASSERT_TRUE(pic);
    const QRgb bg = picture_background();
    struct Case {
        const char* line;
        QRect inside;   // every changed pixel lies here
        QPoint set;     // this one must be set
        QPoint clear;   // and this one not
    } cases[] = {
        {"/drawdot @pic 4 5 20 20", QRect(QPoint(14, 14), QPoint(23, 23)), QPoint(18, 18), QPoint(23, 23)},
        {"/drawrect -ef @pic 4 1 10 10 20 10", QRect(10, 10, 20, 10), QPoint(20, 15), QPoint(10, 10)},
        {"/drawrect -e @pic 4 1 10 10 20 10", QRect(10, 10, 20, 10), QPoint(10, 14), QPoint(20, 15)},
        {"/drawrect -df @pic 4 1 10 10 30 20", QRect(10, 10, 30, 20), QPoint(25, 20), QPoint(10, 10)},
        {"/drawrect -d @pic 4 1 10 10 30 20 4 4", QRect(10, 10, 30, 20), QPoint(20, 10), QPoint(10, 10)},
        {"/drawline @pic 4 1 2 5 20 5", QRect(QPoint(2, 5), QPoint(20, 5)), QPoint(10, 5), QPoint(10, 6)},
        {"/drawline @pic 4 5 10 20 30 20", QRect(QPoint(6, 16), QPoint(34, 24)), QPoint(20, 21), QPoint(20, 26)},
        {"/drawline @pic 4 1 2 2 2 12 12 12", QRect(QPoint(2, 2), QPoint(12, 12)), QPoint(7, 12), QPoint(7, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        run("/clear @pic");
        EXPECT_EQ(run(c.line), 1) << last_status_line();
        const QImage& img = buffer(pic);
        std::string outside;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) | 0xFF000000u) != bg && !c.inside.contains(x, y))
                    outside += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        EXPECT_EQ(outside, "");
        EXPECT_EQ(img.pixel(c.set), pal(4));
        EXPECT_EQ(img.pixel(c.clear), bg);
    }
}

// Shapes that lie wholly beside the buffer (a script moving a box out of
// its window) draw nothing and leave the buffer as it was; the rows they
// share with the buffer are where a side of the box was walked.
TEST_F(PictureWindows, ShapesBesideTheBufferDrawNothing)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    ASSERT_TRUE(pic);
    const int w = buffer(pic).width(), h = buffer(pic).height();
    const std::string right = std::to_string(w + 1), far_right = std::to_string(w + 50);
    const std::string below = std::to_string(h + 1);
    const std::vector<std::string> lines = {
        "/drawrect @pic 4 1 " + right + " 5 10 10",
        "/drawrect @pic 4 1 " + far_right + " 5 10 10",
        "/drawrect @pic 4 3 " + far_right + " -5 10 100",
        "/drawrect @pic 4 1 -50 5 10 10",
        "/drawrect @pic 4 1 -12 5 10 10",
        "/drawrect @pic 4 2 -50 -5 10 100",
        "/drawrect @pic 4 1 " + far_right + " 5 -10 10",
        "/drawrect @pic 4 1 5 " + below + " 10 10",
        "/drawrect @pic 4 1 5 -50 10 10",
        "/drawrect -i @pic 4 1 " + far_right + " 5 10 10",
        "/drawrect -f @pic 4 1 " + far_right + " 5 10 10",
        "/drawrect -c @pic 4 1 " + far_right + " 5 10 10",
        "/drawrect -e @pic 4 1 -50 5 10 10",
        "/drawrect -d @pic 4 1 " + far_right + " 5 10 10",
    };
    run("/clear @pic");
    const QImage before = buffer(pic).copy();
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), 1) << last_status_line();
        EXPECT_TRUE(buffer(pic) == before);
        // Twice: the first left nothing behind that the second trips on.
        EXPECT_EQ(run(line), 1) << last_status_line();
        EXPECT_TRUE(buffer(pic) == before);
    }
    // The same box half inside is drawn: the sides that lie in the buffer.
    EXPECT_EQ(run("/drawrect @pic 4 1 " + std::to_string(w - 5) + " 5 10 10"), 1);
    EXPECT_EQ(buffer(pic).pixel(w - 5, 10), pal(4));
    EXPECT_EQ(buffer(pic).pixel(w - 1, 5), pal(4));
    EXPECT_EQ(buffer(pic).pixel(w - 2, 10), before.pixel(w - 2, 10));
}

TEST_F(PictureWindows, TextIsDrawnInItsBoxWithItsBackground)
{
    WindowRecord* pic = open_picture("@pic", 200, 60);
    ASSERT_TRUE(pic);
    const QRgb bg = picture_background();
    auto changed_in = [&](const QRect& r) {
        int n = 0;
        const QImage& img = buffer(pic);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) | 0xFF000000u) != bg && r.contains(x, y))
                    ++n;
        return n;
    };
    const QRect all = buffer(pic).rect();

    run("/drawtext @pic 4 10 10 Hello");
    const int in_text = changed_in(all);
    EXPECT_GT(in_text, 10);
    const int h = picture_of(pic)->extent_y - 10;
    const int w = picture_of(pic)->extent_x - 10;
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 5);
    EXPECT_EQ(in_text, changed_in(QRect(10, 10, w, h))) << "nothing outside the measured box";

    // Clipped to a box; an opaque background fills it.
    run("/clear @pic");
    run("/drawtext -bc @pic 4 2 50 20 8 6 Hello world");
    EXPECT_EQ(changed_in(all), changed_in(QRect(50, 20, 8, 6)));
    EXPECT_EQ(buffer(pic).pixel(57, 25), pal(2)) << "the background fills the box";

    // Wrapped at blanks in its box: more lines below the first, nothing
    // right of the box.
    for (const char* line : {"/drawtext -c @pic 4 10 5 40 50 aaa bbb ccc ddd eee",
                             "/drawtext -cr @pic 255 10 5 40 50 aaa bbb ccc ddd eee"}) {
        SCOPED_TRACE(line);
        run("/clear @pic");
        run(line);
        EXPECT_EQ(changed_in(all), changed_in(QRect(10, 5, 40, 50)));
        EXPECT_GT(changed_in(QRect(10, 5 + h, 40, 50 - h)), 5) << "a second line";
    }
    run("/clear @pic");
    run("/drawtext @pic 4 10 5 aaa bbb ccc ddd eee");
    EXPECT_EQ(changed_in(QRect(10, 5 + h, 40, 50 - h)), 0) << "without a box: one line";
    EXPECT_GT(changed_in(QRect(50, 5, 100, h)), 5);

    // A face and size of its own, and RGB colours.
    run("/clear @pic");
    run("/drawtext -rb @pic 255 65280 \"DejaVu Sans\" 12 5 5 Wide");
    EXPECT_GT(changed_in(all), 10);
    int green = 0, red = 0;
    for (int y = 0; y < buffer(pic).height(); ++y)
        for (int x = 0; x < buffer(pic).width(); ++x) {
            green += buffer(pic).pixel(x, y) == rgb_number(65280) ? 1 : 0;
            red += buffer(pic).pixel(x, y) == rgb_number(255) ? 1 : 0;
        }
    EXPECT_GT(green, 10) << "the background in RGB";
    EXPECT_GT(red, 5) << "the text in RGB";
}

// A negative text size counts in points, as elsewhere: -20 is the font of
// 20 points on this screen, not the 12-pixel fallback of a size below 1.
TEST_F(PictureWindows, NegativeTextSizesArePoints)
{
    WindowRecord* pic = open_picture("@pic", 400, 120);
    ASSERT_TRUE(pic);
    const int pixels = 20 * font_logpixelsy() / 72;
    ASSERT_GT(pixels, 12);
    // The drawn extent of a line of text at the origin.
    auto box_of = [&](const std::string& switches, const std::string& size) {
        run("/clear @pic");
        EXPECT_EQ(run("/drawtext " + switches + " @pic 4 \"DejaVu Sans\" " + size + " 0 0 Merhaba dünya"), 1)
            << last_status_line();
        return QSize(picture_of(pic)->extent_x, picture_of(pic)->extent_y);
    };
    for (const char* switches : {"-b", "-rb"}) {
        SCOPED_TRACE(switches);
        const QSize points = box_of(switches, "-20");
        EXPECT_EQ(points, box_of(switches, std::to_string(pixels)));
        EXPECT_GT(points.height(), box_of(switches, "12").height());
    }
}

// A line wider than 65,535 pixels (a long text in a large font) is drawn
// and wrapped at its whole width: measured width and height together come in
// 16 bits each, and such a line was cut to what was left over that.
TEST_F(PictureWindows, TextWiderThanSixteenBitsIsMeasuredWhole)
{
    WindowRecord* pic = open_picture("@wide", 100000, 400);
    ASSERT_TRUE(pic);
    const int W = buffer(pic).width();
    ASSERT_GE(W, 4000);
    ASSERT_GE(buffer(pic).height(), 300);
    const QRgb bg = picture_background();
    auto measure = [&](const std::string& text, int which) {
        return text_measure_in_font(text, "DejaVu Sans", 100, 400, pic->font_charset, which | 4, 1, pic, nullptr);
    };
    // A word just over 65,536 pixels wide: its 16-bit width is small.
    const int one = measure("W", 1);
    ASSERT_GT(one, 0);
    std::string word(static_cast<std::size_t>(65536 / one), 'W');
    while (measure(word, 1) <= 65536 && word.size() < 4000)
        word += 'W';
    const int width = measure(word, 1);
    ASSERT_GT(width, 65536);
    ASSERT_LT(width - 65536, W / 2) << "the cut width must lie well inside the buffer";
    const int line = measure("X", 2);
    ASSERT_GT(line, 0);
    ASSERT_LT(2 * line, buffer(pic).height());
    // Whether a pixel of the rectangle differs from the background.
    auto drawn_in = [&](const QRect& r) {
        const QImage& img = buffer(pic);
        const QRect in = r.intersected(img.rect());
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                if ((img.pixel(x, y) | 0xFF000000u) != bg)
                    return true;
        return false;
    };
    const QRect right_end(W - 200, 0, 200, line);
    for (const std::string& cmd : {"/drawtext @wide 4 \"DejaVu Sans\" 100 0 0 " + word,
                                   "/drawtext -p @wide 4 \"DejaVu Sans\" 100 0 0 " + word,
                                   "/drawtext -r @wide 255 \"DejaVu Sans\" 100 0 0 " + word}) {
        SCOPED_TRACE(cmd.substr(0, 40));
        run("/clear @wide");
        EXPECT_EQ(run(cmd), 1);
        EXPECT_TRUE(drawn_in(right_end)) << "the line reaches the buffer's right edge";
        EXPECT_EQ(picture_of(pic)->extent_x, W);
        EXPECT_FALSE(drawn_in(QRect(0, line, W, buffer(pic).height() - line))) << "one line";
    }
    // Wrapped in a box of 70,000 pixels: two such words do not fit on one
    // line, so the second goes below the first.
    for (const char* sw : {"-c", "-cr"}) {
        SCOPED_TRACE(sw);
        run("/clear @wide");
        EXPECT_EQ(run(std::string("/drawtext ") + sw + " @wide 4 \"DejaVu Sans\" 100 0 0 70000 300 " + word + " " + word), 1);
        EXPECT_TRUE(drawn_in(right_end));
        EXPECT_TRUE(drawn_in(QRect(0, line, 200, line))) << "the second word on the second line";
    }
}

TEST_F(PictureWindows, RotationFollowsTheTurnRule)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    ASSERT_TRUE(pic);
    // A 4 x 2 area with every pixel its own colour.
    std::vector<std::vector<QRgb>> src(2, std::vector<QRgb>(4));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned value = 0x010101u * static_cast<unsigned>(10 + 20 * (y * 4 + x));
            run("/drawdot -r @pic " + std::to_string(value) + " 1 " + std::to_string(10 + x) + " " +
                std::to_string(10 + y));
            src[y][x] = rgb_number(value);
        }
    const QImage before = buffer(pic).copy();

    // 360: the same picture.
    run("/drawrot @pic 360 10 10 4 2");
    EXPECT_EQ(differences(buffer(pic), before), "");

    // 180: turned upside down in place.
    run("/drawrot @pic 180 10 10 4 2");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(buffer(pic).pixel(10 + x, 10 + y), src[1 - y][3 - x]) << x << "," << y;

    // 90: the area becomes 2 wide and 4 high at its corner, turned a
    // quarter with the clock: column j, row i shows source column i,
    // row 1 - j (the top row becomes the right column).
    run("/clear @pic");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            buffer(pic).setPixel(10 + x, 10 + y, src[y][x]);
    run("/drawrot @pic 90 10 10 4 2");
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(buffer(pic).pixel(10 + j, 10 + i), src[1 - j][i]) << j << "," << i;
    EXPECT_EQ(picture_of(pic)->extent_x, 12);
    EXPECT_EQ(picture_of(pic)->extent_y, 14);

    // Errors: only the window repaints; with -n that is missing arguments.
    EXPECT_EQ(run("/drawrot @pic"), 1);
    EXPECT_EQ(run("/drawrot -n @pic"), 0);
    EXPECT_EQ(last_status_line(), "* /drawrot: Yetersiz veya eksik parametre");
}

TEST_F(PictureWindows, ErrorsNameTheCommand)
{
    ASSERT_TRUE(open_picture("@pic", 20, 20));
    run("/window @text");
    ASSERT_TRUE(win_find_by_name("@text", nullptr));
    struct Case {
        const char* line;
        int result;
        const char* message;  // the last status line, or empty: none
    } cases[] = {
        {"/drawdot", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        {"/drawdot @nosuch 4 1 1 1", 0, "* /drawdot: Geçersiz pencere"},
        {"/drawline @text 4 1 1 1 2 2", 0, "* /drawline: Geçersiz pencere"},
        {"/drawdot @pic 4 1 1", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        // A decimal comma, two points or a bare point are no number.
        {"/drawdot @pic 4 1 1,5 1", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        {"/drawdot @pic 4 1 1.2.3 1", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        {"/drawdot @pic 4 1 . 1", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        {"/drawrect @pic 4 1 1 1 2 -", 0, "* /drawrect: Yetersiz veya eksik parametre"},
        {"/drawline @pic 4 1 1 1", 0, "* /drawline: Yetersiz veya eksik parametre"},
        {"/drawdot -n @pic", 0, "* /drawdot: Yetersiz veya eksik parametre"},
        {"/drawscroll @pic 1 1 1", 0, "* /drawscroll: Yetersiz veya eksik parametre"},
        {"/drawcopy @pic 0 0 4 4 @text 0 0", 0, "* /drawcopy: Geçersiz pencere"},
        {"/drawpic", 0, "* /drawpic: Yetersiz veya eksik parametre"},
        {"/drawpic @pic 0 0 nosuch.png", 0, "* /drawpic: Dosyası 'nosuch.png' bölümüne yüklenirken hata oluştu"},
        {"/drawfill @pic 4 4 1 1 nosuch.bmp", 0, "* /drawfill: Dosyası 'nosuch.bmp' bölümüne yüklenirken hata oluştu"},
        {"/drawsave @text", 0, "* /drawsave: Geçersiz pencere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::size_t before = status_lines().size();
        EXPECT_EQ(run(c.line), c.result);
        EXPECT_EQ(last_status_line(), c.message);
        EXPECT_EQ(status_lines().size(), before + 1) << ::testing::PrintToString(status_lines());
    }
    // Only the window: shown again, nothing printed.
    const std::size_t before = status_lines().size();
    for (const char* line : {"/drawdot @pic", "/drawrect @pic", "/drawtext @pic", "/drawpic @pic", "/drawcopy @pic"})
        EXPECT_EQ(run(line), 1) << line;
    EXPECT_EQ(status_lines().size(), before);
}

// ---- Pictures and the cache ----

TEST_F(PictureWindows, PicturesAreDrawnScaledTiledAndFromTheCache)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    ASSERT_TRUE(pic);
    // A 2 x 2 picture: red, green / blue, white.
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 255, 0));
    src.setPixel(0, 1, qRgb(0, 0, 255));
    src.setPixel(1, 1, qRgb(255, 255, 255));
    const std::string file = temp.path() + "four.bmp";
    ASSERT_TRUE(picture_files::write_bmp(file, src));

    EXPECT_EQ(run("/drawpic @pic 3 4 four.bmp"), 1) << last_status_line();
    std::vector<Dot> want;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            want.push_back({3 + x, 4 + y, src.pixel(x, y)});
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // Scaled to double: each pixel a 2 x 2 block.
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -s @pic 0 0 4 4 four.bmp"), 1);
    want.clear();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            want.push_back({x, y, src.pixel(x / 2, y / 2)});
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // Tiled over 5 x 3: the last column cut, the rows at full height.
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -sl @pic 1 1 5 3 four.bmp"), 1);
    want.clear();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            want.push_back({1 + x, 1 + y, src.pixel(x % 2, y % 2)});
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // A part of the picture: its right column.
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic @pic 0 0 1 0 1 2 four.bmp"), 1);
    want = {{0, 0, src.pixel(1, 0)}, {0, 1, src.pixel(1, 1)}};
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // A transparent colour: the white pixel is left out.
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -t @pic 16777215 0 0 four.bmp"), 1);
    want = {{0, 0, src.pixel(0, 0)}, {1, 0, src.pixel(1, 0)}, {0, 1, src.pixel(0, 1)}};
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), want)), "");

    // With -c the picture is loaded once: a changed file still draws the
    // cached picture; without -c it is loaded again and the copy dropped.
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -c @pic 0 0 four.bmp"), 1);
    QImage changed = src;
    changed.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(picture_files::write_bmp(file, changed));
    EXPECT_EQ(run("/drawpic -c @pic 0 0 four.bmp"), 1);
    EXPECT_EQ(buffer(pic).pixel(0, 0), qRgb(255, 0, 0)) << "the cached picture";
    EXPECT_EQ(run("/drawpic @pic 0 0 four.bmp"), 1);
    EXPECT_EQ(buffer(pic).pixel(0, 0), qRgb(0, 0, 0)) << "loaded again";
    run("/clear @pic");
    EXPECT_EQ(run("/drawpic -c @pic 0 0 four.bmp"), 1);
    EXPECT_EQ(buffer(pic).pixel(0, 0), qRgb(0, 0, 0)) << "the cached copy was dropped";
    // -c without a window empties the cache: the file changed since is read.
    changed.setPixel(0, 0, qRgb(0, 255, 0));
    ASSERT_TRUE(picture_files::write_bmp(file, changed));
    EXPECT_EQ(run("/drawpic -c @pic 0 0 four.bmp"), 1);
    EXPECT_EQ(buffer(pic).pixel(0, 0), qRgb(0, 0, 0)) << "still the cached picture";
    EXPECT_EQ(run("/drawpic -c"), 1);
    EXPECT_EQ(run("/drawpic -c @pic 0 0 four.bmp"), 1);
    EXPECT_EQ(buffer(pic).pixel(0, 0), qRgb(0, 255, 0)) << "the emptied cache reads the file";
}

TEST_F(PictureWindows, TheCacheKeepsFiftyAndDropsTheLeastUsed)
{
    const QImage one(1, 1, QImage::Format_RGB32);
    for (int k = 0; k < 50; ++k)
        picture_cache_add("/p/" + std::to_string(k) + ".png", one);
    // Every entry but 7 used once more.
    for (int k = 0; k < 50; ++k)
        if (k != 7) {
            EXPECT_FALSE(picture_cache_find("/P/" + std::to_string(k) + ".PNG").isNull()) << "case ignored";
        }
    picture_cache_add("/p/3.png", one);  // already there: nothing changes
    picture_cache_add("/p/new.png", one);
    EXPECT_TRUE(picture_cache_find("/p/7.png").isNull()) << "the least used went";
    // Of equal counts the earliest goes: the new entry (1 use) is least.
    picture_cache_add("/p/newer.png", one);
    EXPECT_TRUE(picture_cache_find("/p/new.png").isNull());
    EXPECT_FALSE(picture_cache_find("/p/newer.png").isNull());
    // Fifty kept: every other first entry and the newest.
    for (int k = 0; k < 50; ++k)
        if (k != 7) {
            EXPECT_FALSE(picture_cache_find("/p/" + std::to_string(k) + ".png").isNull()) << k;
        }
}

// Large pictures: the cache keeps its bytes bounded before the count is
// reached, dropping the least used in the same order.
TEST_F(PictureWindows, TheCacheKeepsItsBytesBounded)
{
    const QImage big(4000, 4000, QImage::Format_RGB32);  // 64 MB, shared by the copies
    ASSERT_FALSE(big.isNull());
    const long long fit = kPictureCacheBytes / big.sizeInBytes();
    ASSERT_GE(fit, 2);
    ASSERT_LT(fit, static_cast<long long>(kPictureCacheSize));
    auto name = [](long long k) { return "/big/" + std::to_string(k) + ".png"; };
    for (long long k = 0; k < fit; ++k)
        picture_cache_add(name(k), big);
    for (long long k = 0; k < fit; ++k)
        if (k != 1) {
            EXPECT_FALSE(picture_cache_find(name(k)).isNull()) << k;
        }
    // A small one still fits beside them.
    const QImage one(1, 1, QImage::Format_RGB32);
    picture_cache_add("/small.png", one);
    for (long long k = 0; k < fit; ++k)
        EXPECT_FALSE(picture_cache_find(name(k)).isNull()) << k;
    // One more large one: the least used goes (the small one, then the
    // second large one), and no more.
    picture_cache_add(name(fit), big);
    EXPECT_TRUE(picture_cache_find("/small.png").isNull());
    EXPECT_TRUE(picture_cache_find(name(1)).isNull());
    for (long long k = 0; k <= fit; ++k)
        if (k != 1) {
            EXPECT_FALSE(picture_cache_find(name(k)).isNull()) << k;
        }
    // Again and again: the count of large ones stays what fits.
    for (long long k = fit + 1; k < fit + 20; ++k)
        picture_cache_add(name(k), big);
    long long kept = 0;
    for (long long k = 0; k < fit + 20; ++k)
        kept += picture_cache_find(name(k)).isNull() ? 0 : 1;
    EXPECT_EQ(kept, fit);
}

// ---- Saving ----

TEST_F(PictureWindows, SavedPicturesReadBackAsDrawn)
{
    WindowRecord* pic = open_picture("@pic", 24, 16);
    ASSERT_TRUE(pic);
    run("/drawrect -f @pic 4 1 2 2 8 6");
    run("/drawdot -r @pic 16711680 1 20 10");
    const QImage drawn = buffer(pic).copy();

    struct Case {
        const char* line;
        const char* file;
        int tolerance;  // the mean difference per channel
    } cases[] = {
        {"/drawsave @pic", "@pic.bmp", 0},
        {"/drawsave -b32 @pic thirtytwo.bmp", "thirtytwo.bmp", 0},
        {"/drawsave @pic \"with blank.png\"", "with blank.png", 0},
        {"/drawsave -q0 @pic best.jpg", "best.jpg", 6},
        {"/drawsave -b16 @pic sixteen.bmp", "sixteen.bmp", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), 1) << last_status_line();
        QImage back;
        img_load_file(temp.path() + c.file, back, 0, kImgDevice);
        ASSERT_FALSE(back.isNull());
        ASSERT_EQ(back.size(), drawn.size());
        long long sum = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = back.pixel(x, y), b = drawn.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LE(sum, static_cast<long long>(c.tolerance) * 3 * drawn.width() * drawn.height());
        if (c.tolerance == 0) {
            EXPECT_EQ(differences(back, drawn), "");
        }
    }
    // A JPEG of low quality is smaller than the best one.
    run("/drawsave -q5 @pic worst.jpg");
    EXPECT_LT(fs::file_size(temp.path() + "worst.jpg"), fs::file_size(temp.path() + "best.jpg"));
    // A one-bit BMP: black and white only.
    run("/drawsave -b1 @pic mono.bmp");
    QImage mono;
    img_load_file(temp.path() + "mono.bmp", mono, 0, kImgDevice);
    ASSERT_FALSE(mono.isNull());
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x) {
            const QRgb p = mono.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
        }
}

// An 8-bit save gives every pixel the nearest colour of its table (the
// first of equals), and a large picture is saved in the time of the pixels,
// not of the pixels times the table.
TEST_F(PictureWindows, EightBitSavesTakeTheNearestColourQuickly)
{
    WindowRecord* pic = open_picture("@pic", 3000, 3000);
    ASSERT_TRUE(pic);
    QImage& img = buffer(pic);
    ASSERT_GE(static_cast<long long>(img.width()) * img.height(), 8'000'000LL);
    // Every pixel a colour of its own kind: greys, near-greys, the cube's
    // levels and the points halfway between them.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int k = (y * img.width() + x) % (256 * 256);
            const int r = k % 256, g = (k / 256 + x / 7) % 256, b = (y % 5 == 0) ? r : (r + g + y) % 256;
            img.setPixel(x, y, qRgb(r, y % 3 == 0 ? r : g, b));
        }
    const QImage drawn = img.copy();
    const double start = process_cpu_ms();
    {
        TimeLimit limit(120, "/drawsave -b8");
        EXPECT_EQ(run("/drawsave -b8 @pic eight.bmp"), 1) << last_status_line();
    }
    EXPECT_LT(process_cpu_ms() - start, 3000);   // processor time: the work, not the load
    QImage back(QString::fromStdString(temp.path() + "eight.bmp"), "bmp");
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    ASSERT_EQ(back.size(), drawn.size());
    const QList<QRgb> table = back.colorTable();
    ASSERT_EQ(table.size(), 256);
    auto distance = [](QRgb a, QRgb b) {
        const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
        return dr * dr + dg * dg + db * db;
    };
    // The first index of the smallest distance, for each colour once.
    std::map<QRgb, int> want;
    int wrong = 0;
    for (int y = 0; y < drawn.height(); y += 3)
        for (int x = 0; x < drawn.width(); x += 1) {
            const QRgb c = drawn.pixel(x, y) | 0xFF000000u;
            auto it = want.find(c);
            if (it == want.end()) {
                int best = 0;
                for (int k = 1; k < 256; ++k)
                    if (distance(table[k], c) < distance(table[best], c))
                        best = k;
                it = want.emplace(c, best).first;
            }
            const int got = back.pixelIndex(x, y);
            if (got != it->second && wrong++ < 5)
                ADD_FAILURE() << x << "," << y << " colour " << std::hex << c << ": index " << std::dec << got
                              << " instead of " << it->second;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(want.size(), 60000u) << "many colours were tried";
}

TEST_F(PictureWindows, AFailedSaveLeavesTheOldFile)
{
    WindowRecord* pic = open_picture("@pic", 10, 10);
    ASSERT_TRUE(pic);
    const std::string path = temp.path() + "keep.bmp";
    spit(path, "the old picture");
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(run("/drawsave @pic keep.bmp"), 0);
    file_replace_hook = nullptr;
    EXPECT_EQ(slurp(path), "the old picture");
    EXPECT_EQ(last_status_line(), "* /drawsave: 'keep.bmp' kaydedilirken hata oluştu");
    // Nothing half-written beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(temp.path()))
        files += e.path().filename().string().rfind("keep", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);
    // A second save that may finish replaces it whole.
    EXPECT_EQ(run("/drawsave @pic keep.bmp"), 1);
    EXPECT_EQ(slurp(path).substr(0, 2), "BM");
    // A name that is no file is refused.
    EXPECT_EQ(run("/drawsave @pic sub/"), 0);
    EXPECT_EQ(last_status_line(), "* /drawsave: Geçersiz parametre");
}

// ---- Identifiers ----

TEST_F(PictureWindows, GetdotAndPicReadPixelsAndFiles)
{
    WindowRecord* pic = open_picture("@pic", 10, 10);
    ASSERT_TRUE(pic);
    run("/window @text");
    run("/drawdot -r @pic 1193046 1 3 4");  // 0x123456
    const QImage src(5, 3, QImage::Format_RGB32);
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "five.bmp", src));
    struct Case {
        const char* expr;
        std::string want;
    } cases[] = {
        {"$getdot(@pic,3,4)", "1193046"},
        {"$getdot(@pic,4,4)", std::to_string(color_rgb(kColorBackground))},
        {"$getdot(@pic,-1,4)", ""},
        {"$getdot(@pic,3,99999)", ""},
        {"$getdot(@text,0,0)", ""},
        {"$getdot(@nosuch,0,0)", ""},
        {"$pic(five.bmp).width", "5"},
        {"$pic(five.bmp).height", "3"},
        {"$pic(five.bmp)", std::to_string(fs::file_size(temp.path() + "five.bmp"))},
        {"$pic(nosuch.bmp)", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        wire.clear();
        run(std::string("/msg t < $+ ") + c.expr + " $+ >");
        ASSERT_EQ(sent().size(), 1u) << ::testing::PrintToString(status_lines());
        EXPECT_EQ(sent()[0], "PRIVMSG t :<" + c.want + ">\n");
    }
}

// $window(@pic).bw and .bh are the back buffer's size: what a save of the
// window holds, growing with the window; other windows have none.
TEST_F(PictureWindows, BackBufferSizeIsWhatASaveHolds)
{
    run("/window -p @pg 0 0 300 220");
    WindowRecord* pg = win_find_by_name("@pg", nullptr);
    ASSERT_TRUE(picture_of(pg));
    run("/window @text");
    auto value = [&](const std::string& expr) {
        wire.clear();
        run("/msg t < $+ " + expr + " $+ >");
        EXPECT_EQ(sent().size(), 1u) << ::testing::PrintToString(status_lines());
        const std::string line = sent().empty() ? std::string() : sent()[0];
        const std::size_t open = line.find('<'), close = line.rfind('>');
        return open == std::string::npos || close == std::string::npos ? line
                                                                       : line.substr(open + 1, close - open - 1);
    };
    for (const char* size : {"", "420 300"}) {
        SCOPED_TRACE(size);
        if (*size)
            run(std::string("/window @pg -1 -1 ") + size);
        const std::string file = std::string("pg") + (*size ? "2" : "1") + ".bmp";
        ASSERT_EQ(run("/drawsave @pg " + file), 1) << last_status_line();
        const std::string bw = value("$window(@pg).bw"), bh = value("$window(@pg).bh");
        EXPECT_EQ(bw, value("$pic(" + file + ").width"));
        EXPECT_EQ(bh, value("$pic(" + file + ").height"));
        EXPECT_EQ(bw, std::to_string(buffer(pg).width()));
        EXPECT_EQ(bh, std::to_string(buffer(pg).height()));
        EXPECT_GT(std::atoi(bw.c_str()), *size ? 300 : 200);
    }
    EXPECT_EQ(value("$window(@text).bw"), "");
    EXPECT_EQ(value("$window(@text).bh"), "");
    EXPECT_EQ(value("$window(@" + std::to_string(status->number) + ").bw"), "");
}

// ---- Growing, clearing, painting ----

TEST_F(PictureWindows, TheBufferGrowsWithTheWindowAndKeepsItsPicture)
{
    WindowRecord* pic = open_picture("@pic", 50, 40);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    ASSERT_TRUE(area);
    run("/drawdot @pic 4 1 45 35");
    const QSize first = buffer(pic).size();

    // Larger: the buffer follows, the dot stays.
    run("/window @pic -1 -1 " + std::to_string(first.width() + 60) + " " + std::to_string(first.height() + 60));
    pump();
    EXPECT_GT(buffer(pic).width(), first.width());
    EXPECT_EQ(buffer(pic).size(), area->size());
    EXPECT_EQ(buffer(pic).pixel(45, 35), pal(4));

    // Smaller than the drawing: the buffer keeps what the extent needs.
    run("/window @pic -1 -1 30 20");
    pump();
    ASSERT_LT(area->width(), 45);
    EXPECT_GE(buffer(pic).width(), 46);
    EXPECT_GE(buffer(pic).height(), 36);
    EXPECT_EQ(buffer(pic).pixel(45, 35), pal(4));

    // /clear empties it: the extent goes back to nothing.
    run("/clear @pic");
    EXPECT_EQ(buffer(pic).pixel(45, 35), picture_background());
    EXPECT_EQ(picture_of(pic)->extent_x, 0);
    EXPECT_EQ(picture_of(pic)->extent_y, 0);
}

TEST_F(PictureWindows, TheWindowShowsWhatWasDrawn)
{
    WindowRecord* pic = open_picture("@pic", 30, 20);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    run("/drawrect -f @pic 4 1 5 5 4 4");
    QImage shot = area->grab().toImage();
    EXPECT_EQ(shot.pixel(6, 6) | 0xFF000000u, pal(4));
    EXPECT_EQ(shot.pixel(10, 10) | 0xFF000000u, picture_background());
    // Drawn with -n into the buffer only; the window shows it once asked.
    run("/drawdot -n @pic 2 1 12 12");
    EXPECT_EQ(buffer(pic).pixel(12, 12), pal(2));
    run("/drawdot @pic");
    shot = area->grab().toImage();
    EXPECT_EQ(shot.pixel(12, 12) | 0xFF000000u, pal(2));
}

// /clear -n empties the buffer and leaves the window showing the old
// picture until a draw command shows the new one, so that a script builds
// its next picture unseen; /clear alone shows the empty window.
TEST_F(PictureWindows, ClearWithNKeepsTheOldPictureOnTheScreen)
{
    WindowRecord* pic = open_picture("@pic", 30, 20);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++n;
            return false;
        }
    } paints;
    area->installEventFilter(&paints);
    struct Case {
        const char* line;
        bool painted;
    };
    for (const Case& c : {Case{"/clear -n @pic", false}, Case{"/clear @pic", true}, Case{"/clear -n @pic", false},
                          Case{"/drawdot @pic", true}}) {
        SCOPED_TRACE(c.line);
        run("/drawrect -fn @pic 4 1 0 0 5 5");
        pump();
        paints.n = 0;
        EXPECT_EQ(run(c.line), 1) << last_status_line();
        pump();
        EXPECT_EQ(paints.n > 0, c.painted);
        if (std::string(c.line).rfind("/clear", 0) == 0) {
            EXPECT_EQ(buffer(pic).pixel(1, 1), picture_background());
        }
    }
    area->removeEventFilter(&paints);
}

// ---- Hostile sizes ----

TEST_F(PictureWindows, HugeWindowsAndAreasAreBounded)
{
    run("/window -p @huge 0 0 100000 100000");
    WindowRecord* huge = win_find_by_name("@huge", nullptr);
    ASSERT_TRUE(picture_of(huge));
    const QImage& img = buffer(huge);
    EXPECT_LE(img.width(), kPictureMaxSide);
    EXPECT_LE(img.height(), kPictureMaxSide);
    EXPECT_LE(static_cast<long long>(img.width()) * img.height(), kPictureMaxPixels);
    const auto lines = status_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("* /window: @huge: bir resim penceresi en çok 8192 x 8192 piksel (toplam 25000000) tutar; resmi ") !=
                                       std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(lines) << huge->text_area->width() << "x" << huge->text_area->height();

    // A fill of the whole bounded buffer ends, and the window still draws.
    EXPECT_EQ(run("/drawfill @huge 4 2 0 0"), 1);
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1), pal(4));
    EXPECT_EQ(run("/drawdot @huge 2 1 1 1"), 1);
    EXPECT_EQ(buffer(huge).pixel(1, 1), pal(2));
    run("/window -c @huge");

    WindowRecord* pic = open_picture("@pic", 20, 20);
    ASSERT_TRUE(pic);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "dot.bmp", dot));
    // Coordinates and sizes far out of range: nothing breaks, nothing is
    // drawn where it should not be.
    for (const char* line : {
             "/drawrect @pic 4 1 2147483647 2147483647 2147483647 2147483647",
             "/drawrect -c @pic 4 1 -99999999999 -99999999999 199999999999 199999999999",
             "/drawline @pic 4 4096 -2147483648 -2147483648 2147483647 2147483647",
             "/drawcopy @pic 0 0 20 20 @pic -5 -5 99999999 99999999",
             "/drawscroll @pic 99999999 -99999999 0 0 99999999 99999999",
             "/drawreplace @pic 4 2 -99999999999 -99999999999 99999999999 99999999999",
             "/drawrot @pic 45 -5 -5 99999999 99999999",
             "/drawdot @pic 4 4096 99999999999 99999999999",
             "/drawpic -s @pic 0 0 99999999 99999999 -5 -5 99999999 99999999 dot.bmp",
             "/drawpic -sl @pic -9999999 -9999999 19999999 19999999 dot.bmp",
         }) {
        SCOPED_TRACE(line);
        run(line);
        EXPECT_LE(picture_of(pic)->extent_x, buffer(pic).width());
        EXPECT_LE(picture_of(pic)->extent_y, buffer(pic).height());
    }
    EXPECT_EQ(buffer(pic).pixel(buffer(pic).width() - 1, buffer(pic).height() - 1), qRgb(1, 2, 3))
        << "the tiles reach the far corner";
    // A megabyte of text is cut to a command line's length.
    const std::string text(1 << 20, 'W');
    EXPECT_EQ(script_exec_plain_command(status->hwnd.get(), "drawtext @pic 4 0 0 " + text, conn, 0), 1);
    EXPECT_EQ(run("/drawdot @pic 2 1 1 1"), 1);
}

// How much the process's peak memory grows while `fn` runs, in megabytes
// (the peak is reset to the present use first).
long long peak_growth_mb(const std::function<void()>& fn)
{
    auto kilobytes = [](const std::string& field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::atoll(line.c_str() + field.size());
        return 0LL;
    };
    const long long before = kilobytes("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    fn();
    return (kilobytes("VmHWM:") - before) / 1024;
}

// Source areas far larger than the buffer, copied or tiled: only what lands
// in the buffer is worked on, so neither the memory nor the time follows
// the area's size. A copy shows the area outside the source buffer as
// black (drawn with the copy's raster operation and transparent colour);
// tiles are the picture's own pixels.
TEST_F(PictureWindows, HugeSourceAreasCostTheBufferNotTheArea)
{
    WindowRecord* pic = open_picture("@pic", 40, 30);
    WindowRecord* two = open_picture("@two", 40, 30);
    ASSERT_TRUE(pic);
    ASSERT_TRUE(two);
    const int W = buffer(pic).width();
    ASSERT_GE(W, 34);
    ASSERT_GE(buffer(pic).height(), 12);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(200, 10, 20));
    ASSERT_TRUE(picture_files::write_bmp(temp.path() + "dot.bmp", dot));
    const QRgb c4 = pal(4), bg = picture_background(), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    struct Case {
        std::string line;
        WindowRecord* checked;
        QRgb fill;              // the checked window's pixels but the dots
        std::vector<Dot> dots;
    };
    const Case cases[] = {
        // Within the buffer the pixels come as they were before the copy.
        {"/drawcopy @pic 0 0 20000 20000 @pic 2 2", pic, bg, {{0, 0, c4}, {30, 0, c4}, {2, 2, c4}, {32, 2, c4}}},
        // Mirrored: source columns W - 2 down to W - 30001; the first one
        // outside the buffer lands at W - 1.
        {"/drawcopy @pic " + std::to_string(W - 1) + " 0 -30000 1 @pic 0 10 30000 1", pic, bg,
         {{0, 0, c4}, {30, 0, c4}, {W - 2, 10, c4}, {W - 32, 10, c4}, {W - 1, 10, black}}},
        {"/drawcopy @pic 0 0 40000 30000 @two 0 0 40 30", two, black, {}},
        {"/drawcopy -m @pic 0 0 40000 30000 @two 0 0 40 30", two, black, {}},
        {"/drawcopy -t @pic 0 0 0 40000 30000 @two 0 0 40 30", two, bg, {}},
        {"/drawcopy -i @pic 0 0 40000 30000 @two 0 0 40 30", two, white, {}},
        {"/drawcopy @pic -30000 -30000 60000 60000 @two 0 0 40 30", two, black, {}},
        {"/drawpic -l @pic 0 0 0 0 20000 20000 dot.bmp", pic, qRgb(200, 10, 20), {}},
        {"/drawpic -l @pic 0 0 -9000 -9000 20000 20000 dot.bmp", pic, qRgb(200, 10, 20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run("/clear @pic");
        run("/clear @two");
        run("/drawdot @pic 4 1 0 0 30 0");
        const double start = process_cpu_ms();
        int result = 0;
        const long long grown = peak_growth_mb([&] { result = run(c.line); });
        EXPECT_EQ(result, 1) << last_status_line();
        EXPECT_LT(grown, 100) << "megabytes";
        EXPECT_LT(process_cpu_ms() - start, 3000);   // processor time: the work, not the load
        QImage want(buffer(c.checked).size(), QImage::Format_RGB32);
        want.fill(c.fill);
        for (const Dot& d : c.dots)
            want.setPixel(d.x, d.y, d.c);
        EXPECT_EQ(differences(buffer(c.checked), want), "");
    }
    // A copy of a copy: the second finds the first one's pixels.
    run("/clear @pic");
    run("/clear @two");
    run("/drawdot @pic 4 1 0 0 30 0");
    EXPECT_EQ(run("/drawcopy @pic 0 0 40000 1 @two 0 0"), 1);
    EXPECT_EQ(run("/drawcopy @two 0 0 40000 1 @two 1 1"), 1);
    EXPECT_EQ(buffer(two).pixel(0, 0), c4);
    EXPECT_EQ(buffer(two).pixel(1, 1), c4);
    EXPECT_EQ(buffer(two).pixel(31, 1), c4);
    EXPECT_EQ(buffer(two).pixel(0, 1), bg);
}

// Deeply nested and filled rectangles on a large picture: the painter fills
// the area they cover once, so the work is the buffer's, however large the
// pen (a box at a time, pixel by pixel, took minutes here).
TEST_F(PictureWindows, NestedRectanglesCostTheBufferNotThePenSize)
{
    WindowRecord* pic = open_picture("@big", 2020, 2020);
    ASSERT_TRUE(pic);
    ASSERT_GE(buffer(pic).width(), 2000);
    ASSERT_GE(buffer(pic).height(), 2000);
    const QRgb c4 = pal(4), bg = picture_background(), nx = not_xor(c4, bg);
    struct Case {
        const char* line;
        std::vector<Dot> dots;  // pixels it must leave so
    };
    // 1000 nested boxes [t, 2000 - t): pixel (k, k) lies in k + 1 of them.
    const Case cases[] = {
        {"/drawrect -f @big 4 1000 0 0 2000 2000", {{0, 0, c4}, {1, 1, c4}, {999, 999, c4}, {1999, 1999, c4}}},
        {"/drawrect -fi @big 4 1000 0 0 2000 2000", {{0, 0, nx}, {1, 1, bg}, {500, 10, nx}, {999, 999, bg}, {1999, 1999, nx}}},
        // The outlines tile the square, each pixel in exactly one of them.
        {"/drawrect @big 4 1000 0 0 2000 2000", {{0, 1000, c4}, {1000, 1000, c4}, {1999, 0, c4}}},
        {"/drawrect -i @big 4 1000 0 0 2000 2000", {{0, 1000, nx}, {1000, 1000, nx}, {500, 700, nx}, {0, 0, nx}}},
        {"/drawrect -fc @big 4 1000 0 0 2000 2000", {{500, 500, c4}, {1000, 1000, c4}, {0, 0, c4}, {1, 0, bg}}},
        {"/drawrect -ef @big 4 1000 0 0 2000 2000", {{1000, 1000, c4}, {0, 0, bg}, {1000, 1, c4}}},
        {"/drawrect -e @big 4 1000 0 0 2000 2000", {{1000, 0, c4}, {0, 0, bg}}},
        {"/drawrect -dfi @big 4 1000 0 0 2000 2000", {{1000, 0, nx}, {1000, 1, bg}, {0, 0, bg}}},
        // A pen far wider than the box: the inner boxes turn inside out and
        // cover the buffer.
        {"/drawrect -f @big 4 4096 1000 1000 1 1", {{0, 0, c4}, {1999, 1999, c4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run("/clear @big");
        const double start = process_cpu_ms();
        {
            TimeLimit limit(300, c.line);
            EXPECT_EQ(run(c.line), 1);
        }
        EXPECT_LT(process_cpu_ms() - start, 3000);   // processor time: the work, not the load
        for (const Dot& d : c.dots)
            EXPECT_EQ(buffer(pic).pixel(d.x, d.y), d.c) << d.x << "," << d.y;
    }
}

// Dotted outlines of a pen wider than the window: most nested boxes have
// no side in the buffer, and a side that crosses it costs the buffer's
// width, not its own length; a line of such rectangles held the program for
// seconds. What is drawn is every second pixel along each box's outline,
// counted from its top-left corner round the box, clipped to the buffer.
TEST_F(PictureWindows, DottedOutlinesOfAWidePenCostTheBuffer)
{
    // The dots of the nested boxes of one rectangle, in the copy pen or
    // turned (not-xor) once per box that dots them.
    auto expect = [](QImage img, long long x, long long y, long long w, long long h, long long size, QRgb c,
                     bool turn) {
        for (long long t = size - 1; t >= 0; --t) {
            long long l = x + t, top = y + t, r = x + w - t, b = y + h - t;
            if (r < l)
                std::swap(l, r);
            if (b < top)
                std::swap(top, b);
            if (r <= l || b <= top)
                continue;
            std::vector<std::pair<long long, long long>> path;
            for (long long px = l; px < r; ++px)
                path.emplace_back(px, top);
            for (long long py = top + 1; py < b; ++py)
                path.emplace_back(r - 1, py);
            if (b - 1 > top)
                for (long long px = r - 2; px >= l; --px)
                    path.emplace_back(px, b - 1);
            if (r - 1 > l)
                for (long long py = b - 2; py > top; --py)
                    path.emplace_back(l, py);
            for (std::size_t k = 0; k < path.size(); k += 2) {
                const auto [px, py] = path[k];
                if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                    continue;
                const QRgb old = img.pixel(static_cast<int>(px), static_cast<int>(py));
                img.setPixel(static_cast<int>(px), static_cast<int>(py), turn ? not_xor(c, old) : (c | 0xFF000000u));
            }
        }
        return img;
    };
    WindowRecord* pic = open_picture("@pic", 60, 40);
    ASSERT_TRUE(pic);
    const int w = buffer(pic).width(), h = buffer(pic).height();
    const struct {
        long long x, y, w, h, size;
        bool turn;
    } cases[] = {
        {-5, 2, 30, 20, 3, false},
        {w - 20, h - 10, 40, 30, 2, false},
        {10, 10, 20, 15, 40, false},
        {10, 10, 20, 15, 40, true},
        {-100, -80, 300, 200, 90, true},
        {3, 4, 1, 9, 1, false},
        {3, 4, 9, 1, 1, false},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("/drawrect -c") + (c.turn ? "i" : "") + " @pic 4 " +
                                 std::to_string(c.size) + " " + std::to_string(c.x) + " " + std::to_string(c.y) +
                                 " " + std::to_string(c.w) + " " + std::to_string(c.h);
        SCOPED_TRACE(line);
        run("/clear @pic");
        const QImage want = expect(buffer(pic).copy(), c.x, c.y, c.w, c.h, c.size, pal(4), c.turn);
        ASSERT_EQ(run(line), 1) << last_status_line();
        EXPECT_EQ(differences(buffer(pic), want), "");
    }

    WindowRecord* big = open_picture("@big", 2020, 2020);
    ASSERT_TRUE(big);
    ASSERT_GE(buffer(big).width(), 2000);
    std::string line = "/drawrect -c @big 4 4096";
    for (int k = 0; k < 40; ++k)
        line += " 0 0 2000 2000";
    run("/clear @big");
    const double start = process_cpu_ms();
    {
        TimeLimit limit(300, line);
        EXPECT_EQ(run(line), 1);
    }
    EXPECT_LT(process_cpu_ms() - start, 3000);  // processor time: the work, not the load
    // The outermost box's corner is its first dot; the next pixel is not.
    EXPECT_EQ(buffer(big).pixel(0, 0), pal(4));
}

// Hollow ellipses and rounded rectangles in the not-xor pen: one outline
// turns the pixels the copy pen would colour, each once (so the same line
// twice leaves the picture as it was); and a wide pen over a large window
// costs the rows of the buffer, not rows times a slow pixel path per
// nesting level (a line of such rectangles held the program for minutes).
TEST_F(PictureWindows, HollowRoundOutlinesInTheNotXorPen)
{
    WindowRecord* pic = open_picture("@pic", 80, 60);
    ASSERT_TRUE(pic);
    const QRgb c4 = pal(4), bg = picture_background(), nx = not_xor(c4, bg);
    const struct {
        const char* copy;
        const char* turned;
    } shapes[] = {
        {"/drawrect -e @pic 4 1 5 5 50 30", "/drawrect -ei @pic 4 1 5 5 50 30"},
        {"/drawrect -e @pic 4 1 -20 -10 70 40", "/drawrect -ei @pic 4 1 -20 -10 70 40"},
        {"/drawrect -d @pic 4 1 5 5 50 30 12 8", "/drawrect -di @pic 4 1 5 5 50 30 12 8"},
        {"/drawrect -d @pic 4 1 3 4 9 2", "/drawrect -di @pic 4 1 3 4 9 2"},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.turned);
        run("/clear @pic");
        ASSERT_EQ(run(s.copy), 1) << last_status_line();
        const QImage copied = buffer(pic).copy();
        run("/clear @pic");
        ASSERT_EQ(run(s.turned), 1) << last_status_line();
        const QImage& turned = buffer(pic);
        int coloured = 0;
        std::string wrong;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const bool on = (copied.pixel(x, y) | 0xFF000000u) == (c4 | 0xFF000000u);
                coloured += on;
                if ((turned.pixel(x, y) | 0xFF000000u) != ((on ? nx : bg) | 0xFF000000u))
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        EXPECT_GT(coloured, 0);
        EXPECT_EQ(wrong.substr(0, 200), "");
        ASSERT_EQ(run(s.turned), 1);
        EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), {})), "") << "turned back";
    }

    WindowRecord* big = open_picture("@big", 2020, 2020);
    ASSERT_TRUE(big);
    ASSERT_GE(buffer(big).width(), 2000);
    ASSERT_GE(buffer(big).height(), 2000);
    // Nine times the same rectangle (with -d its corner sizes follow it).
    const struct {
        const char* word;
        const char* rectangle;
    } heavy[] = {
        {"/drawrect -ei @big 4 1000", " 0 0 2000 2000"},
        {"/drawrect -di @big 4 1000", " 0 0 2000 2000 40 30"},
    };
    for (const auto& h : heavy) {
        std::string line = h.word;
        for (int k = 0; k < 9; ++k)
            line += h.rectangle;
        SCOPED_TRACE(line);
        run("/clear @big");
        const double start = process_cpu_ms();
        {
            TimeLimit limit(300, line);
            EXPECT_EQ(run(line), 1);
        }
        EXPECT_LT(process_cpu_ms() - start, 3000);  // processor time: the work, not the load
        // The outermost outline's top row, turned nine times; the corner
        // lies outside every outline.
        EXPECT_EQ(buffer(big).pixel(1000, 0), nx);
        EXPECT_EQ(buffer(big).pixel(0, 0), bg);
    }
}

// Many fill points in one line, each filling a small region of a large
// window: the work goes by the regions, not by the whole buffer once per
// point (a line of them held the program for many seconds). The fills still
// follow one another: a point inside an area filled before finds it filled.
TEST_F(PictureWindows, ManyFillsOfSmallAreasCostTheirAreas)
{
    WindowRecord* big = open_picture("@big", 4020, 4020);
    ASSERT_TRUE(big);
    ASSERT_GE(buffer(big).width(), 4000);
    ASSERT_GE(buffer(big).height(), 4000);
    const QRgb c4 = pal(4), c1 = pal(1), c2 = pal(2), bg = picture_background();
    run("/drawrect @big 1 1 0 0 4 4");
    std::string line = "/drawfill @big 4 1";
    for (int k = 0; k < 1000; ++k)
        line += " 1 1";
    const double start = process_cpu_ms();
    {
        TimeLimit limit(300, "fills");
        EXPECT_EQ(run(line), 1) << last_status_line();
    }
    EXPECT_LT(process_cpu_ms() - start, 3000);  // processor time: the work, not the load
    EXPECT_EQ(differences(buffer(big).copy(0, 0, 6, 6),
                          expected_with(QImage(6, 6, QImage::Format_RGB32),
                                        joined({border(0, 0, 4, 4, c1), box(1, 1, 3, 3, c4)}))),
              "");
    EXPECT_EQ(buffer(big).pixel(100, 100), bg);
    // The same point twice in the not-xor pen: the second fill finds the
    // region the first one left (of another colour, still inside the border)
    // and turns it back.
    run("/drawfill -i @big 2 1 1 1 1 1");
    EXPECT_EQ(buffer(big).pixel(1, 1), c4);
    EXPECT_EQ(buffer(big).pixel(2, 2), c4);
    // A surface fill, then a second point in the area it left.
    run("/drawfill -s @big 2 4 1 1 2 2");
    EXPECT_EQ(buffer(big).pixel(2, 2), c2);
    EXPECT_EQ(buffer(big).pixel(0, 0), c1);
}

// A script that plots thousands of scattered dots, each shown at once:
// what waits to be shown stays one rectangle around them, where a region
// of thousands of pieces made each further dot dearer than the one before
// (seconds on end for a starfield). The window then shows every dot.
TEST_F(PictureWindows, ManyScatteredDotsShownOneByOneCostTheirNumber)
{
    ASSERT_TRUE(load_script("stars.kst", {
        "alias stars {",
        "  var %i = 0",
        "  while (%i < $1) {",
        "    drawdot @stars $2 1 $calc((%i * 7919) % 590) $calc((%i * 104729) % 390)",
        "    inc %i",
        "  }",
        "}",
    }));
    WindowRecord* pic = open_picture("@stars", 620, 420);
    ASSERT_TRUE(pic);
    ASSERT_GE(buffer(pic).width(), 590);
    ASSERT_GE(buffer(pic).height(), 390);
    QWidget* area = pic->text_area.get();
    ASSERT_TRUE(area->isVisible());
    pump();
    const int count = 60000;
    for (int colour : {4, 2}) {  // and again once painted
        SCOPED_TRACE(colour);
        const double start = process_cpu_ms();
        EXPECT_EQ(run("/stars " + std::to_string(count) + " " + std::to_string(colour)), 1) << last_status_line();
        EXPECT_LT(process_cpu_ms() - start, 3000);  // processor time: the work, not the load
        pump();
        const QImage shot = area->grab().toImage();
        for (long long i = 0; i < count; i += 997) {
            const QPoint p(static_cast<int>((i * 7919) % 590), static_cast<int>((i * 104729) % 390));
            EXPECT_EQ(buffer(pic).pixel(p), pal(colour)) << i;
            EXPECT_EQ(shot.pixel(p) | 0xFF000000u, pal(colour)) << i;
        }
    }
}

// ---- Mouse events ----

TEST_F(PictureWindows, ClicksRunTheHandlersOfTheWindowClicked)
{
    ASSERT_TRUE(load_script("mouse.kst", {
        "menu @pic {",
        "sclick:/msg t sclick $mouse.x $mouse.y $click(@pic,0) $click(@pic,$click(@pic,0)).x",
        "uclick:/msg t uclick $mouse.x $mouse.y",
        "drop:/msg t drop $mouse.x $mouse.y",
        "mouse:/msg t mouse $mouse.x $mouse.y",
        "leave:/msg t leave",
        "}",
        "menu @txt {",
        "sclick:/msg t txt sclick $mouse.x $mouse.y",
        "uclick:/msg t txt uclick",
        "}",
        "menu @other {",
        "sclick:/msg t other",
        "uclick:/msg t other",
        "mouse:/msg t other",
        "}",
    }));
    WindowRecord* pic = open_picture("@pic", 80, 60);
    ASSERT_TRUE(pic);
    // The other windows stand apart from @pic, so the pointer over @pic is
    // over no other window.
    run("/window @txt 200 0 300 200");
    run("/window -p @other 200 250 100 100");
    WindowRecord* txt = win_find_by_name("@txt", nullptr);
    ASSERT_TRUE(txt && txt->text_area.get());
    QWidget* area = pic->text_area.get();
    // $mouse.x and .y count from the text area, as the recorded clicks do:
    // the window's border lies between it and the window's corner.
    auto at = [&](QWidget* a, WindowRecord* rec, QPoint p) {
        EXPECT_NE(a->mapTo(rec->hwnd.get(), QPoint(0, 0)), QPoint(0, 0));
        return std::to_string(p.x()) + " " + std::to_string(p.y());
    };

    wire.clear();
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(10, 12));
    pump();
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :sclick " + at(area, pic, {10, 12}) + " 1 10\n",
                                                "PRIVMSG t :uclick " + at(area, pic, {10, 12}) + "\n"}));

    // Pressed at one point, moved and released at another: a drop.
    wire.clear();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 21));
    QTest::mouseMove(area, QPoint(30, 31));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(30, 31));
    pump();
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :sclick " + at(area, pic, {20, 21}) + " 2 20\n",
                                                "PRIVMSG t :mouse " + at(area, pic, {30, 31}) + "\n",
                                                "PRIVMSG t :uclick " + at(area, pic, {30, 31}) + "\n",
                                                "PRIVMSG t :drop " + at(area, pic, {30, 31}) + "\n"}));
    EXPECT_EQ(strlist_count(pic->press_points), 2);

    // A move to the same point again reports nothing; the pointer leaving
    // runs "leave" once.
    wire.clear();
    QTest::mouseMove(area, QPoint(30, 31));
    pump();
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    QApplication::sendEvent(area, &leave);
    pump();
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :leave\n"});

    // A custom text window has the handlers too; @pic and @other stay silent.
    wire.clear();
    QWidget* text_area = txt->text_area.get();
    QTest::mouseClick(text_area, Qt::LeftButton, {}, QPoint(5, 6));
    pump();
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :txt sclick " + at(text_area, txt, {5, 6}) + "\n",
                                                "PRIVMSG t :txt uclick\n"}));

    // A click in the status window runs none of them.
    wire.clear();
    QTest::mouseClick(status->text_area.get(), Qt::LeftButton, {}, QPoint(5, 6));
    pump();
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());

    // The recorded clicks, and /clear -c forgetting them.
    wire.clear();
    run("/msg t $click(@pic,0) $click(@pic,1) $click(@pic,2).y $click(@pic,3)");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :2 10 12 21\n"});
    run("/clear -c @pic");
    wire.clear();
    run("/msg t $click(@pic,0)");
    EXPECT_EQ(sent(), std::vector<std::string>{"PRIVMSG t :0\n"});
}

// The pointer dragged out of the window with the button held: "leave" once,
// the window keeps the moves until the button comes up.
TEST_F(PictureWindows, DraggingOutLeavesOnceAndKeepsTheWindowUntilRelease)
{
    ASSERT_TRUE(load_script("drag.kst", {
        "menu @pic {",
        "sclick:/msg t sclick",
        "uclick:/msg t uclick",
        "drop:/msg t drop $mouse.x",
        "mouse:/msg t mouse $mouse.key",
        "leave:/msg t leave",
        "}",
    }));
    WindowRecord* pic = open_picture("@pic", 80, 60);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    wire.clear();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(area, QPoint(12, 12));
    QTest::mouseMove(area, QPoint(-5, -5));
    QTest::mouseMove(area, QPoint(-6, -6));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(-6, -6));
    pump();
    const std::string x = "-6";
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :sclick\n", "PRIVMSG t :mouse 1\n", "PRIVMSG t :leave\n",
                                                "PRIVMSG t :mouse 1\n", "PRIVMSG t :mouse 1\n",
                                                "PRIVMSG t :uclick\n", "PRIVMSG t :drop " + x + "\n"}));
    // The hover ended with the release: the pointer's leave runs nothing.
    wire.clear();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    pump();
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
}

// The window's own menu opened over it: the pointer is on the menu, not
// gone from the window, so "leave" does not run, neither while the menu is
// open nor when it closes; the hover starts again at the next move, and
// the pointer leaving after that runs "leave" as always.
TEST_F(PictureWindows, TheWindowsMenuOpeningOverItRunsNoLeave)
{
    ASSERT_TRUE(load_script("menuleave.kst", {
        "menu @pic {",
        "mouse:/msg t mouse",
        "leave:/msg t leave",
        "Pick:/msg t pick",
        "}",
    }));
    WindowRecord* pic = open_picture("@pic", 80, 60);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    win_activate(pic->hwnd, 0);
    pump();
    auto close_menus = [] {
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        pump();
    };
    QEvent leave(QEvent::Leave);
    // A move straight to the window: the pointer may stand there already.
    auto move_to = [area](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(area->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    };
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "an item chosen" : "the menu closed");
        wire.clear();
        move_to(QPoint(20, 20));
        QTest::mouseClick(area, Qt::RightButton, {}, QPoint(20, 20));
        pump();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // The desktop tells the window the pointer went to the menu.
        QApplication::sendEvent(area, &leave);
        pump();
        if (pick) {
            QAction* item = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == "Pick")
                    item = a;
            ASSERT_TRUE(item);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            pump();
        }
        close_menus();
        QApplication::sendEvent(area, &leave);
        pump();
        EXPECT_EQ(sent(), pick ? (std::vector<std::string>{"PRIVMSG t :mouse\n", "PRIVMSG t :pick\n"})
                               : std::vector<std::string>{"PRIVMSG t :mouse\n"});
        // Back over the window and out again: one "leave".
        wire.clear();
        move_to(QPoint(30, 30));
        QApplication::sendEvent(area, &leave);
        pump();
        EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG t :mouse\n", "PRIVMSG t :leave\n"}));
    }
}

// A handler that draws where the user clicked: the way scripts use
// picture windows.
TEST_F(PictureWindows, AClickHandlerDrawsWhereTheUserClicked)
{
    ASSERT_TRUE(load_script("paint.kst", {
        "menu @paint {",
        "sclick:/drawdot @paint 4 1 $click(@paint,$click(@paint,0)).x $click(@paint,$click(@paint,0)).y",
        "}",
    }));
    WindowRecord* pic = open_picture("@paint", 40, 40);
    ASSERT_TRUE(pic);
    QTest::mouseClick(pic->text_area.get(), Qt::LeftButton, {}, QPoint(7, 9));
    QTest::mouseClick(pic->text_area.get(), Qt::LeftButton, {}, QPoint(20, 3));
    pump();
    EXPECT_EQ(differences(buffer(pic), expected_with(buffer(pic), {{7, 9, pal(4)}, {20, 3, pal(4)}})), "");
}

// A painting script draws at $mouse.x and $mouse.y while the pointer moves
// and where the button comes up: the dots lie under the pointer, at the
// corner as in the middle, whatever border the window has.
TEST_F(PictureWindows, AMouseHandlerDrawsUnderThePointer)
{
    ASSERT_TRUE(load_script("brush.kst", {
        "menu @brush {",
        "mouse:/drawdot @brush 2 1 $mouse.x $mouse.y",
        "uclick:/drawdot @brush 4 1 $mouse.x $mouse.y",
        "}",
    }));
    WindowRecord* pic = open_picture("@brush", 40, 40);
    ASSERT_TRUE(pic);
    QWidget* area = pic->text_area.get();
    ASSERT_NE(area->mapTo(pic->hwnd.get(), QPoint(0, 0)), QPoint(0, 0));
    const QImage before = buffer(pic);
    // Moves sent as they are (the test library takes a point of 0, 0 for
    // the middle of the widget).
    for (const QPoint p : {QPoint(0, 0), QPoint(12, 5)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(area->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    }
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(30, 31));
    pump();
    EXPECT_EQ(differences(buffer(pic), expected_with(before, {{0, 0, pal(2)}, {12, 5, pal(2)}, {30, 31, pal(4)}})),
              "");
}

}  // namespace
