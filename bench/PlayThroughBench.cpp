// The frame times and page faults of a whole play of the bundled game as a
// player's program has them: the game's own program (the build's
// `sorvanthe`) plays it in a process of its own, with its own window,
// pacing, sound device and swap and none of the settings this benchmark
// program makes for itself (ProcessSetup.cpp), and reports every frame it
// shows.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "PlayThroughPlay.h"

namespace {

void PlayThrough(benchmark::State& state) {
    const std::filesystem::path source = VORLY_SOURCE_DIR;
    std::string error;
    playthrough::Figures figures;
    for (auto _ : state)
        figures = playthrough::play(VORLY_GAME_PROGRAM, source / "game", source / "tests/fixtures/playthrough/input.txt",
                                    error);
    if (figures.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (const auto& [name, value] : figures) state.counters[name] = value;
    state.SetLabel("the game's program, whole play (" VORLY_BUILD_TYPE ")");
}

BENCHMARK(PlayThrough)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
