// Settings reads as a start makes them: every key of a main settings file of
// 20 sections of 25 keys read in turn, the file unchanged between reads; and
// the same with a write between each round of reads (the kept copy follows
// our own writes).
//
//   build/bench/kest_bench --benchmark_filter=Settings
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/ini.h"

namespace {

namespace fs = std::filesystem;

const std::string& settings_file()
{
    static std::string path;
    if (path.empty()) {
        const fs::path dir = fs::temp_directory_path() / ("kest_bench_settings_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = (dir / "kest.ini").string();
        std::ofstream out(path);
        for (int s = 0; s < 20; ++s) {
            out << "[section" << s << "]\n";
            for (int k = 0; k < 25; ++k)
                out << "key" << k << "=value " << s << " " << k << "\n";
            out << "\n";
        }
    }
    return path;
}

void read_every_key(benchmark::State& state, const std::string& file)
{
    std::string value;
    for (int s = 0; s < 20; ++s) {
        const std::string section = "section" + std::to_string(s);
        for (int k = 0; k < 25; ++k) {
            const std::string key = "key" + std::to_string(k);
            ini_read(section.c_str(), key.c_str(), "", value, 1024, file);
            if (value.empty())
                state.SkipWithError("a key was not read");
        }
    }
}

void BM_SettingsReadEveryKey(benchmark::State& state)
{
    const std::string& file = settings_file();
    for (auto _ : state)
        read_every_key(state, file);
    state.counters["reads"] = 500;
}
BENCHMARK(BM_SettingsReadEveryKey)->Unit(benchmark::kMicrosecond);

void BM_SettingsWriteThenReadEveryKey(benchmark::State& state)
{
    const std::string& file = settings_file();
    int round = 0;
    for (auto _ : state) {
        const std::string v = std::to_string(round++ % 2);
        ini_write("bench", "round", v.c_str(), file);
        read_every_key(state, file);
    }
}
BENCHMARK(BM_SettingsWriteThenReadEveryKey)->Unit(benchmark::kMicrosecond);

}  // namespace
