// Benchmarks of this program run again in a child process whose software
// rasteriser keeps its default worker threads, as a player's program has
// them (the program itself draws in the timed thread: ProcessSetup.cpp),
// with the counters of the child's report read back. The child runs headless
// (SDL's offscreen video and dummy sound) unless the environment says
// otherwise.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace benchrun {

// Set in the child's environment.
inline constexpr const char* kDefaultThreadsMark = "VORLY_BENCH_DEFAULT_RASTER_THREADS";

// True in the child run.
bool inDefaultThreadsRun();

// The environment of a program run from this one as a player runs it: this
// one's less what the benchmark program set for itself (the rasteriser's
// thread count) and the child run's mark, with headless SDL drivers unless
// set.
std::vector<std::string> playerEnvironment();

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
ChildReport runWithDefaultThreads(const std::string& filter);

// The benchmarks' entries of a report in the program's JSON format.
ChildReport readJsonReport(const std::string& json);

}  // namespace benchrun
