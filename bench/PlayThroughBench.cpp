// The frame times and memory of a whole play of the bundled game, as a
// player's program has them: the play runs in a child process of its own
// (this program run again for this benchmark alone, DefaultThreadsRun.h), so
// that the software rasteriser has its default worker threads, whatever the
// rest of the benchmark program sets (ProcessSetup.cpp), the C library's heap
// the settings the game's main makes, and the peak resident memory is the
// play's alone, not the other benchmarks'.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "DefaultThreadsRun.h"
#include "PlayThroughPlay.h"

namespace {

// In the child: the play, its figures the benchmark's counters.
void playInThisProcess(benchmark::State& state) {
    const std::filesystem::path source = VORLY_SOURCE_DIR;
    std::string error;
    playthrough::Figures figures;
    for (auto _ : state)
        figures = playthrough::play(source / "game", source / "tests/fixtures/playthrough/input.txt", error);
    if (figures.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (const auto& [name, value] : figures) state.counters[name] = value;
}

// The child's figures as this benchmark's counters, or the reason there are none.
std::string addChildFigures(benchmark::State& state) {
    const benchrun::ChildReport run =
        benchrun::runWithDefaultThreads("^PlayThrough/", benchrun::ChildSetup::asPlayer);
    if (!run.error.empty()) return "the play's process: " + run.error;
    if (!run.errors.empty()) return run.errors.begin()->second;
    if (run.counters.size() != 1 || run.counters.begin()->second.empty())
        return "the play's process reported no figures";
    for (const auto& [name, value] : run.counters.begin()->second) state.counters[name] = value;
    return std::string();
}

void PlayThrough(benchmark::State& state) {
    if (benchrun::inDefaultThreadsRun()) {
        playInThisProcess(state);
        return;
    }
    std::string error;
    for (auto _ : state) error = addChildFigures(state);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.SetLabel("whole play, default rasteriser threads (" VORLY_BUILD_TYPE ")");
}

BENCHMARK(PlayThrough)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
