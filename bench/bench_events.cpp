// Event dispatch: one TEXT event through 20 loaded scripts holding 200
// handlers between them, and an event that no script handles.
#include "program/subsystems.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/connection.h"
#include "core/ini.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#include "commands/output_commands.h"
#include "commands/variable_commands.h"
#include "identifiers/builtin_identifiers.h"

namespace {

// Does nothing and returns 1, so the timed work is finding and calling the handlers rather than
// any command work.
int bench_noop(CommandCall&) { return 1; }

// Built once per process through setup(); it registers the engine, identifiers and commands, and
// its destructor removes the temporary folder at exit.
struct EventsSetup {
    Connection* conn = nullptr;
    std::string dir;
    EventsSetup()
    {
        // mkdtemp writes the name into this local array, so dir copies the name before the array
        // goes out of scope.
        char tmpl[] = "/tmp/kest_bench_events_XXXXXX";
        char* d = mkdtemp(tmpl);
        dir = std::string(d ? d : "/tmp") + "/";
        settings_dir = dir;
        main_ini_path = dir + "kest.ini";
        script_engine_init();
        builtin_identifiers_install();
        variable_commands_register();
        output_commands_register();
        events_install();
        app_wire_script_events();
        // Every handler line in the loaded scripts calls benchnoop.
        script_register_command("benchnoop", bench_noop);
        conn = conn_new(nullptr);
        conn->live_identity[2] = "me";
    }
    ~EventsSetup()
    {
        std::error_code ec;
        // Uses the error_code overload so that a failed removal does not throw from a destructor.
        std::filesystem::remove_all(dir, ec);
    }
};

// The 20 scripts, 10 handlers each (9 TEXT lines whose match text does not
// match and one that does), loaded for one benchmark and freed after it, so
// the benchmarks that run later in the same process see no handlers.
struct LoadedScripts {
    // For s = 3 this writes s3.kst with "on 1:TEXT:*word0*:#:benchnoop" through "on
    // 9:TEXT:*word8*:#:benchnoop", none of which appears in "hello there".
    explicit LoadedScripts(const std::string& dir)
    {
        for (int s = 0; s < 20; ++s) {
            std::string name = dir + "s" + std::to_string(s) + ".kst";
            std::ofstream out(name);
            for (int h = 0; h < 9; ++h)
                out << "on " << (h + 1) << ":TEXT:*word" << h << "*:#:benchnoop\n";
            out << "on 1:TEXT:*:#:benchnoop $nick $1-\n";
            // The stream is closed before loading so that every line has been written to the file.
            out.close();
            remote_file_load(name, kRemoteScript, 9999, nullptr);
        }
    }
    ~LoadedScripts() { remote_files_free_all(); }
};

EventsSetup& setup()
{
    static EventsSetup s;
    return s;
}

void BM_TextTo20Scripts(benchmark::State& state)
{
    EventsSetup& s = setup();
    // The scripts live only in this function's scope and are freed when it returns.
    LoadedScripts scripts(s.dir);
    EventLine line;
    line.nick = "bob";
    line.address = "b@host.example";
    line.source = "bob!b@host.example";
    line.command = "PRIVMSG";
    line.params = {"#chan", "hello there"};
    line.target = "#chan";
    line.text = "hello there";
    EventSource src;
    src.line = &line;
    for (auto _ : state) {
        // Fires the same TEXT line on every pass; DoNotOptimize keeps the result so the call can't
        // be dropped.
        int r = event_fire(s.conn, nullptr, nullptr, "TEXT", kEvText, 0, nullptr, &src);
        benchmark::DoNotOptimize(r);
    }
    // kIsRate divides the iteration count by the elapsed time, giving events per second.
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextTo20Scripts)->Iterations(100000);

void BM_UnhandledEvent(benchmark::State& state)
{
    EventsSetup& s = setup();
    // The TEXT scripts are loaded here as well, so the TOPIC event is looked up among 200
    // handlers, none of them for TOPIC.
    LoadedScripts scripts(s.dir);
    EventLine line;
    line.nick = "bob";
    line.address = "b@host.example";
    line.params = {"#chan"};
    line.target = "#chan";
    EventSource src;
    src.line = &line;
    for (auto _ : state) {
        int r = event_fire(s.conn, nullptr, nullptr, "TOPIC", kEvTopic, 0, nullptr, &src);
        benchmark::DoNotOptimize(r);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnhandledEvent)->Iterations(100000);

} // namespace
