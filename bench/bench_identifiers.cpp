// Built-in identifiers through the evaluator: 100,000 calls each of $len,
// $left, $replace, $asctime and $nick(#,N) on a channel of 5,000 members
// (first, middle and last member, and a member's place by nick). A channel
// identifier must not cost more on a bigger channel: the same calls on a
// channel of 50,000 members show whether it does.
#include "app/window_wiring.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <cstdlib>
#include <string>

#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/mdi_client.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "core/ini.h"
#include "display/nick_list.h"
#include "script/exec/script_types.h"
#include "commands/output_commands.h"
#include "commands/variable_commands.h"
#include "identifiers/builtin_identifiers.h"

namespace {

// With Iterations(1) on every benchmark, each benchmark does exactly this many evaluations.
constexpr int kCalls = 100000;

// Set by bench_app and shared by channel_of and run_calls.
Connection* bench_conn = nullptr;

void bench_app()
{
    // ready is set before the setup work, so any later call returns at once.
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    if (!QCoreApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kest_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    static char dir_template[] = "/tmp/kest_bench_idXXXXXX";
    static const char* dir = mkdtemp(dir_template);
    settings_dir = std::string(dir ? dir : "/tmp") + "/";
    main_ini_path = settings_dir + "kest.ini";
    // The frame is never shown; channel windows open inside its MDI area on the offscreen
    // platform.
    auto* frame = new QMainWindow();
    frame->setObjectName("Kest");
    auto* area = new QMdiArea(frame);
    frame->setCentralWidget(area);
    frame->resize(1000, 700);
    mdi_client_create(area);
    app_wire_windows();
    script_engine_init();
    builtin_identifiers_install();
    variable_commands_register();
    output_commands_register();
    bench_conn = conn_new_with_status(conn_list);
    bench_conn->live_identity[2] = "me";
}

// A channel window with `size` members, one in ten an operator.
WindowRecord* channel_of(int size)
{
    bench_app();
    // The name comes from the size, so 5000 gives "#big5000"; the lookup builds each channel only
    // once for all four nick benchmarks with that size.
    const std::string name = "#big" + std::to_string(size);
    if (WindowRecord* rec = win_find_channel(name, bench_conn))
        return rec;
    WindowOpenRequest request;
    request.name = name;
    request.type = kWinChannel;
    request.conn = bench_conn;
    WindowRecord* rec = win_record_of(win_open(request));
    // Members whose index is a multiple of ten get the '@' bit and the rest get 1, so 5,000
    // members include 500 operators.
    const int op = nicklist_prefix_bit(bench_conn, '@');
    for (int i = 0; i < size; ++i)
        nicklist_update("member" + std::to_string(i), rec, kNickAddOrChange, i % 10 == 0 ? op : 1);
    // Runs the events queued by the additions so they are not handled inside a timed loop.
    QCoreApplication::processEvents();
    return rec;
}

void run_calls(benchmark::State& state, const std::string& text, const std::string& expected_prefix)
{
    bench_app();
    for (auto _ : state) {
        std::string value;
        for (int i = 0; i < kCalls; ++i) {
            // ident_eval_text takes the text by pointer, so each call gets a fresh copy of the
            // original.
            std::string t = text;
            std::string* r = ident_eval_text(nullptr, &t, nullptr, nullptr, 0, 0, -1, nullptr, bench_conn);
            if (!r) {
                state.SkipWithError("the evaluation failed");
                return;
            }
            // Only the value from the last call is kept; it is checked once after all 100,000
            // calls.
            value = *r;
        }
        // Checks that the value starts with expected_prefix; an empty prefix, as in
        // BM_NickPlace100k, accepts any value.
        if (value.compare(0, expected_prefix.size(), expected_prefix) != 0) {
            state.SkipWithError(("unexpected value: " + value).c_str());
            return;
        }
    }
    // kIsIterationInvariantRate gives calls × iterations ÷ time, and kInvert turns that into time
    // per call; 100,000 calls in 50 ms show as 500 ns.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kCalls), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_Len100k(benchmark::State& state)
{
    // "a text of some length to measure" has 32 characters.
    run_calls(state, "$len(a text of some length to measure)", "32");
}
BENCHMARK(BM_Len100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Left100k(benchmark::State& state)
{
    // The text has 28 characters and -5 drops the last five, leaving the 23 of the expected value.
    run_calls(state, "$left(a text of some length to cut,-5)", "a text of some length t");
}
BENCHMARK(BM_Left100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Replace100k(benchmark::State& state)
{
    run_calls(state, "$replace(the cat sat on the mat with the hat,at,og,the,a)", "a cog sog on a mog");
}
BENCHMARK(BM_Replace100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Asctime100k(benchmark::State& state)
{
    // The comparison stops before the last digit of the day, so the check holds whichever day the
    // local time zone gives.
    run_calls(state, "$asctime(1234567890,yyyy-mm-dd)", "2009-02-1");
}
BENCHMARK(BM_Asctime100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// $nick(#,N) for the first, middle and last member and a place by nick;
// the argument is the channel's size.
void BM_NickByIndex100k(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    channel_of(size);
    const std::string chan = "#big" + std::to_string(size);
    // N is half the size, so 5,000 members give $nick(#big5000,2500).
    run_calls(state, "$nick(" + chan + "," + std::to_string(size / 2) + ")", "member");
}
// Each nick benchmark runs on 5,000 and on 50,000 members, so the two times can be compared.
BENCHMARK(BM_NickByIndex100k)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NickLast100k(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    channel_of(size);
    const std::string chan = "#big" + std::to_string(size);
    // N equals the size, the last member.
    run_calls(state, "$nick(" + chan + "," + std::to_string(size) + ")", "member");
}
BENCHMARK(BM_NickLast100k)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NickPlace100k(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    channel_of(size);
    const std::string chan = "#big" + std::to_string(size);
    // Asks for the place of the last member added, member4999 for 5,000; the empty prefix accepts
    // any result.
    run_calls(state, "$nick(" + chan + ",member" + std::to_string(size - 1) + ")", "");
}
BENCHMARK(BM_NickPlace100k)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NickCount100k(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    channel_of(size);
    const std::string chan = "#big" + std::to_string(size);
    // N = 0 must return the member count, "5000" for 5,000 members.
    run_calls(state, "$nick(" + chan + ",0)", std::to_string(size));
}
BENCHMARK(BM_NickCount100k)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
