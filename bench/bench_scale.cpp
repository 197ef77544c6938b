// Scale benchmarks: what one server line costs with many windows open. A
// connection whose lines go through the real dispatcher holds state.range(0)
// channel windows (each joined by a JOIN line, with the switchbar and the
// treebar shown); then each iteration takes one line of a kind:
//
//   BM_ScaleChannelLine  an ordinary channel message to the first channel
//   BM_ScaleNickLine     a NICK of a user who is on every channel
//   BM_ScaleJoinPart     a JOIN and a PART of a stranger on the first channel
//
// and BM_ScaleJoinWindows opens state.range(0) channel windows per iteration,
// each by a JOIN with its 353 and 366 from the server (the event loop comes
// round after each), and closes them again outside the timing;
// BM_ScaleJoinWindowsMemory opens them the same way and counts the heap bytes
// each window holds once the event loop is done with them.
//
//   build/bench/kest_bench --benchmark_filter=Scale
//
// The cost of a line (and of a join) must not grow with the number of
// windows: compare the 10-window and the 1,000- or 3,000-window figures of
// each kind.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <malloc.h>

#include <string>
#include <vector>

#include "app/frame_proc.h"
#include "app/mdi_client.h"
#include "app/shared_style.h"
#include "program/subsystems.h"
#include "app/window_open.h"
#include "app/window_ops.h"
#include "bars/switchbar.h"
#include "bars/treebar.h"
#include "core/options.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/link/connections.h"
#include "irc/numerics/isupport.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "script/events/event_fire.h"

#define KEST_TEST_WIDGETS
#include "tests/support/test_support.h"
#include "tests/support/test_wire.h"

namespace {

struct ScaleWorld {
    TempSettingsDir settings{"kest_bench_scale"};
    QPointer<QMainWindow> frame;
    TestWire wire;
    Connection* conn = nullptr;
    int windows = 0;
};

// JOIN, 353 and 366 of our own join of a channel.
void join_channel(Connection* conn, const std::string& chan, const char* extra)
{
    irc_dispatch_line(":me!u@h JOIN :" + chan, conn);
    irc_dispatch_line(":irc.bench 353 me = " + chan + " :me alice bob carol" + extra, conn);
    irc_dispatch_line(":irc.bench 366 me " + chan + " :End of /NAMES list.", conn);
}

void close_everything()
{
    for (Connection* c = conn_list; c; c = c->next)
        c->socket = -1;
    win_close_all();
    conn_free_all();
    while (win_list)
        win_record_free(win_list);
    win_active = nullptr;
    test_drain_events();
}

// One world at a time, rebuilt when the number of windows changes.
ScaleWorld* world_with(int windows)
{
    static ScaleWorld* world = nullptr;
    if (world && world->windows == windows && conn_is_live(world->conn))
        return world;
    if (world) {
        close_everything();
        delete world->frame.data();
        test_drain_events();
        delete world;
    }
    world = new ScaleWorld;
    test_frame_mdi(world->frame);
    app_limit_paint_workers();  // as the program does before its first window
    app_share_style_icons();
    app_install_subsystems();
    frame_proc_install();
    color_items_init();
    for (ColorItem& item : color_items)
        item.current = item.default_index;
    color_palette_current = color_palette_default;
    event_startup_hold = 0;
    QWidget* bar = switchbar_create();
    QWidget* panel = treebar_create();
    if (bar && panel) {
        bar->setGeometry(0, 0, 1000, switchbar_wanted_thickness());
        panel->setGeometry(0, 40, 200, 600);
        bar->show();
        panel->show();
    }
    Connection* conn = conn_new_with_status(conn_list);
    conn->connected = 1;
    world->wire.attach(conn);
    conn->registered = 1;
    conn->live_identity[2] = "me";
    conn->server_name = "irc.bench";
    conn->live_server[4] = "6667";
    irc_state(conn)->registration = 1;
    world->conn = conn;
    world->windows = windows;
    for (int i = 0; i < windows; ++i) {
        join_channel(conn, "#c" + std::to_string(i), " walker");
        if (i % 50 == 0)
            test_drain_events();
    }
    test_drain_events();
    return world;
}

void BM_ScaleChannelLine(benchmark::State& state)
{
    ScaleWorld* w = world_with(static_cast<int>(state.range(0)));
    long n = 0;
    for (auto _ : state) {
        irc_dispatch_line(":alice!a@host.bench PRIVMSG #c0 :line " + std::to_string(n++) +
                              " of an ordinary chat with a few words more",
                          w->conn);
        if (n % 20 == 0)
            QCoreApplication::processEvents();
    }
    test_drain_events();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaleChannelLine)->ArgName("windows")->Arg(10)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_ScaleNickLine(benchmark::State& state)
{
    ScaleWorld* w = world_with(static_cast<int>(state.range(0)));
    long n = 0;
    std::string nick = "walker";
    for (auto _ : state) {
        const std::string next = "walker" + std::to_string(++n);
        irc_dispatch_line(":" + nick + "!w@host.bench NICK :" + next, w->conn);
        nick = next;
        QCoreApplication::processEvents();
    }
    // Back to the name the next run starts from.
    irc_dispatch_line(":" + nick + "!w@host.bench NICK :walker", w->conn);
    test_drain_events();
    state.SetItemsProcessed(state.iterations());
    // The walker is on every channel: the cost of one NICK per window.
    state.counters["s_per_window"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(w->windows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The numbers of windows a NICK is measured in.
void nick_windows(benchmark::internal::Benchmark* b)
{
    b->ArgName("windows")->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ScaleNickLine)->Apply(nick_windows);

// The same with the newest window maximised, as many run with many channels:
// every other window is wholly behind it.
void BM_ScaleNickLineMaximised(benchmark::State& state)
{
    world_with(static_cast<int>(state.range(0)));
    QMdiArea* mdi = mdi_client();
    QPointer<QMdiSubWindow> top = mdi ? mdi->activeSubWindow() : nullptr;
    if (!top) {
        state.SkipWithError("no active window");
        return;
    }
    top->showMaximized();
    test_drain_events();
    int held = 0;
    for (QMdiSubWindow* sub : mdi->subWindowList())
        held += !sub->updatesEnabled();
    state.counters["held"] = held;
    BM_ScaleNickLine(state);
    if (top)
        top->showNormal();
    test_drain_events();
}
BENCHMARK(BM_ScaleNickLineMaximised)->Apply(nick_windows);

void BM_ScaleJoinPart(benchmark::State& state)
{
    ScaleWorld* w = world_with(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        irc_dispatch_line(":stranger!s@host.bench JOIN :#c0", w->conn);
        irc_dispatch_line(":stranger!s@host.bench PART #c0 :bye", w->conn);
        QCoreApplication::processEvents();
    }
    test_drain_events();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ScaleJoinPart)->ArgName("windows")->Arg(10)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_ScaleJoinWindows(benchmark::State& state)
{
    ScaleWorld* w = world_with(0);
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> chans;
    for (int i = 0; i < count; ++i)
        chans.push_back("#j" + std::to_string(i));
    for (auto _ : state) {
        for (const std::string& chan : chans) {
            join_channel(w->conn, chan, " walker");
            QCoreApplication::processEvents();
        }
        test_drain_events();
        state.PauseTiming();
        for (const std::string& chan : chans)
            irc_dispatch_line(":me!u@h PART " + chan, w->conn);
        test_drain_events();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["s_per_join"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScaleJoinWindows)
    ->ArgName("windows")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// The heap bytes in use (the allocator's own count) that each of
// state.range(0) channel windows adds, opened as in BM_ScaleJoinWindows and
// counted once the events they posted are done. A round of windows opened
// and closed first makes what the first window of all makes once.
void BM_ScaleJoinWindowsMemory(benchmark::State& state)
{
    ScaleWorld* w = world_with(0);
    const int count = static_cast<int>(state.range(0));
    auto open_all = [&](const std::string& prefix) {
        for (int i = 0; i < count; ++i) {
            join_channel(w->conn, prefix + std::to_string(i), " walker");
            QCoreApplication::processEvents();
        }
        test_drain_events();
    };
    auto close_all = [&](const std::string& prefix) {
        for (int i = 0; i < count; ++i)
            irc_dispatch_line(":me!u@h PART " + prefix + std::to_string(i), w->conn);
        test_drain_events();
    };
    open_all("#warm");
    close_all("#warm");
    double bytes_per_window = 0;
    for (auto _ : state) {
        const std::size_t used_before = mallinfo2().uordblks;
        open_all("#m");
        const std::size_t used_after = mallinfo2().uordblks;
        bytes_per_window = (static_cast<double>(used_after) - static_cast<double>(used_before)) / count;
        state.PauseTiming();
        close_all("#m");
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_window"] = bytes_per_window;
}
BENCHMARK(BM_ScaleJoinWindowsMemory)
    ->ArgName("windows")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
