// The command-line tools given a 3 GiB sparse file in place of an input: each
// is to refuse it by its size, unread, and end at once with a small process.
// Each benchmark runs one tool on the file in a child process and reports
// the child's peak resident memory (`peak_rss_mb`, the kernel's high-water
// mark), its CPU time (`child_cpu_s`, user and system) and its exit status
// (`status`, 1 for a refusal). Targets: at most 150 MB and an end within 5 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TempFolder.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr std::uintmax_t kHugeBytes = 3ull << 30;

// A folder holding "huge" (3 GiB, sparse: no block written) and a game
// folder "data" whose "texture" and "script" indexes are such files, made once.
const TempFolder& hugeFiles() {
    static TempFolder folder("vorly-bench-huge");
    static const bool made = [] {
        std::error_code error;
        const fs::path files[] = {folder.path() / "huge", folder.path() / "data" / "texture" / "idx.dat",
                                  folder.path() / "data" / "script" / "idx.dat"};
        for (const fs::path& file : files) {
            fs::create_directories(file.parent_path(), error);
            if (std::FILE* created = std::fopen(file.c_str(), "wb")) std::fclose(created);
            fs::resize_file(file, kHugeBytes, error);
        }
        return !error;
    }();
    (void)made;
    return folder;
}

struct ChildRun {
    int status = -1;
    double peakRssMb = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Runs the tool with the arguments, its output thrown away, and waits for it.
ChildRun runTool(const std::vector<std::string>& arguments) {
    ChildRun run;
    std::vector<char*> argv;
    const std::string program = std::string(VORLY_TOOLS_DIR) + "/" + arguments[0];
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// "@" in an argument stands for the huge file, "@data" for the data folder
// whose index is huge.
void BM_ToolOnHugeFile(benchmark::State& state, std::vector<std::string> arguments) {
    const fs::path folder = hugeFiles().path();
    for (std::string& argument : arguments) {
        if (argument == "@") argument = (folder / "huge").string();
        if (argument == "@data") argument = (folder / "data").string();
        if (argument == "@script") argument = (folder / "data" / "script").string();
    }
    ChildRun worst;
    for (auto _ : state) {
        const ChildRun run = runTool(arguments);
        state.SetIterationTime(run.wallSeconds);
        if (run.peakRssMb >= worst.peakRssMb) worst.peakRssMb = run.peakRssMb;
        worst.cpuSeconds = std::max(worst.cpuSeconds, run.cpuSeconds);
        worst.status = run.status;
    }
    state.counters["peak_rss_mb"] = worst.peakRssMb;
    state.counters["child_cpu_s"] = worst.cpuSeconds;
    state.counters["status"] = worst.status;
    if (worst.status != 1) state.SkipWithError("the tool did not refuse the file with status 1");
}

#define TOOL_ON_HUGE_FILE(name, ...)                                                   \
    BENCHMARK_CAPTURE(BM_ToolOnHugeFile, name, std::vector<std::string>{__VA_ARGS__}) \
        ->UseManualTime()                                                            \
        ->Iterations(3)                                                              \
        ->Unit(benchmark::kMillisecond)

TOOL_ON_HUGE_FILE(scriptdump, "vorly-scriptdump", "@");
TOOL_ON_HUGE_FILE(scriptrun, "vorly-scriptrun", "@", "--frames", "1");
TOOL_ON_HUGE_FILE(mesh, "vorly-mesh", "info", "@");
TOOL_ON_HUGE_FILE(frame_scene, "vorly-frame", VORLY_SOURCE_DIR "/game", "@", "out.png");
TOOL_ON_HUGE_FILE(texture_text, "vorly-texture", "text", "out.png", "64", "32", "16", "@");
TOOL_ON_HUGE_FILE(texture_index, "vorly-texture", "info", "@data", "bullet.png");
TOOL_ON_HUGE_FILE(input_keyconfig, "vorly-input", "keyconfig", "@");
TOOL_ON_HUGE_FILE(input_keyboardconfig, "vorly-input", "keyboardconfig", "@");
TOOL_ON_HUGE_FILE(sound, "vorly-sound", "info", "@");
TOOL_ON_HUGE_FILE(replay_dump, "vorly-replay", "dump", "@");
TOOL_ON_HUGE_FILE(replay_verify_input, "vorly-replay", "verify", VORLY_SOURCE_DIR "/game", "@");
TOOL_ON_HUGE_FILE(pack_index, "vorly-pack", "list", "@script");
TOOL_ON_HUGE_FILE(rankpeer_replay, "vorly-rankpeer", "--replay", "@", "--timeout", "1");

}  // namespace
