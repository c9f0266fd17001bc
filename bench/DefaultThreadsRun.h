// Benchmarks of this program run again in a child process whose software
// rasteriser keeps its default worker threads, as a player's program has
// them (the program itself draws in the timed thread: ProcessSetup.cpp),
// with the counters of the child's report read back. The child runs headless
// (SDL's offscreen video and dummy sound) unless the environment says
// otherwise.
#pragma once
#include <map>
#include <string>

namespace benchrun {

// Set in the child's environment; its value is the child's `ChildSetup`.
inline constexpr const char* kDefaultThreadsMark = "VORLY_BENCH_DEFAULT_RASTER_THREADS";

// What the child keeps of the benchmark program's process settings.
enum class ChildSetup {
    // They stay (only the rasteriser's threads differ).
    benchSettings,
    // None of them: the process is set up as a player's program is (the
    // heap included, which the program's main sets up as the game's does).
    asPlayer,
};

// True in the child run.
bool inDefaultThreadsRun();
// True in a child run set up as a player's program.
bool inPlayerRun();

struct ChildReport {
    // Why the child gave no report, or empty.
    std::string error;
    // The user counters by name (not the report's own numbers such as
    // "iterations" or "real_time"), by benchmark name; a benchmark that ended
    // in an error is in `errors` instead.
    std::map<std::string, std::map<std::string, double>> counters;
    std::map<std::string, std::string> errors;
};

// Runs the benchmarks the filter matches in the child and reads its report.
ChildReport runWithDefaultThreads(const std::string& filter, ChildSetup setup = ChildSetup::benchSettings);

// The benchmarks' entries of a report in the program's JSON format.
ChildReport readJsonReport(const std::string& json);

}  // namespace benchrun
