// Benchmarks of this program run again in a child process whose software
// rasteriser keeps its default worker threads, as a player's program has
// them (the program itself draws in the timed thread: ProcessSetup.cpp),
// with the counters of the child's report read back.
#pragma once
#include <map>
#include <string>

namespace benchrun {

// Set in the child's environment.
inline constexpr const char* kDefaultThreadsMark = "VORLY_BENCH_DEFAULT_RASTER_THREADS";

// True in the child run.
bool inDefaultThreadsRun();

struct ChildReport {
    // Why the child gave no report, or empty.
    std::string error;
    // Counter by name, by benchmark name; a benchmark that ended in an
    // error is in `errors` instead.
    std::map<std::string, std::map<std::string, double>> counters;
    std::map<std::string, std::string> errors;
};

// Runs the benchmarks the filter matches in the child and reads its report.
ChildReport runWithDefaultThreads(const std::string& filter);

// The benchmarks' entries of a report in the program's JSON format.
ChildReport readJsonReport(const std::string& json);

}  // namespace benchrun
