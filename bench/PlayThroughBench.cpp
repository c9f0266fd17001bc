// The frame times and memory of a whole play of the bundled game, as a
// player's program has them: the play runs in a child process of its own
// (this program run again for this benchmark alone), so that the software
// rasteriser has its default worker threads, whatever the rest of the
// benchmark program sets (ProcessSetup.cpp), the C library its default heap
// tuning, and the peak resident memory is the play's alone, not the other
// benchmarks'.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PlayThroughPlay.h"

extern char** environ;

namespace {

// Set in the child: the descriptor its figures are written to.
constexpr const char* kChildVariable = "VORLY_PLAYTHROUGH_OUT";

// The child's environment: the parent's without the rasteriser's thread
// count, with SDL's offscreen video and dummy sound unless set.
std::vector<std::string> childEnvironment(int fd) {
    std::vector<std::string> variables;
    bool video = false, audio = false;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("LP_NUM_THREADS=", 0) == 0 || variable.rfind(kChildVariable, 0) == 0) continue;
        video = video || variable.rfind("SDL_VIDEODRIVER=", 0) == 0;
        audio = audio || variable.rfind("SDL_AUDIODRIVER=", 0) == 0;
        variables.push_back(variable);
    }
    if (!video) variables.emplace_back("SDL_VIDEODRIVER=offscreen");
    if (!audio) variables.emplace_back("SDL_AUDIODRIVER=dummy");
    variables.push_back(std::string(kChildVariable) + "=" + std::to_string(fd));
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Runs this program again for this benchmark alone and reads the lines
// "<name> <value>" (or "error <why>") it writes; false with the reason in
// `error` when it could not run or failed.
bool playInChild(playthrough::Figures& figures, std::string& error) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    // The write end, without close-on-exec, is the child's.
    const int childEnd = dup(channel[1]);
    close(channel[1]);
    std::vector<std::string> arguments = {"/proc/self/exe", "--benchmark_filter=^PlayThrough/"};
    std::vector<std::string> environment = childEnvironment(childEnd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own report would go into this one's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, pointers(arguments).data(),
                                    pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (spawned != 0) {
        close(channel[0]);
        error = std::string("cannot run the benchmark program again: ") + std::strerror(spawned);
        return false;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) text.append(buffer, std::size_t(got));
        else if (errno != EINTR) break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::istringstream lines(text);
    for (std::string name; lines >> name;) {
        if (name == "error") {
            std::getline(lines >> std::ws, error);
            return false;
        }
        double value = 0;
        lines >> value;
        figures.emplace_back(name, value);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || figures.empty()) {
        error = "the play's process failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// In the child: the play, its figures written to the descriptor.
void playAndWrite(int fd) {
    const std::filesystem::path source = VORLY_SOURCE_DIR;
    std::string error;
    const playthrough::Figures figures =
        playthrough::play(source / "game", source / "tests/fixtures/playthrough/input.txt", error);
    std::ostringstream out;
    if (figures.empty()) out << "error " << error << '\n';
    for (const auto& [name, value] : figures) out << name << ' ' << value << '\n';
    const std::string text = out.str();
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t wrote = write(fd, text.data() + written, text.size() - written);
        if (wrote <= 0 && errno != EINTR) break;
        if (wrote > 0) written += std::size_t(wrote);
    }
    close(fd);
}

void PlayThrough(benchmark::State& state) {
    if (const char* fd = std::getenv(kChildVariable)) {
        for (auto _ : state) playAndWrite(std::atoi(fd));
        return;
    }
    playthrough::Figures figures;
    std::string error;
    for (auto _ : state)
        if (!playInChild(figures, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    for (const auto& [name, value] : figures) state.counters[name] = value;
    state.SetLabel("whole play, default rasteriser threads (" VORLY_BUILD_TYPE ")");
}

BENCHMARK(PlayThrough)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
