/*
 * Runs the game's program as a child process with posix_spawn, passing the benchmark's player
 * environment plus the key file and frame report paths, and sends its standard output and error to
 * a single file. While the child runs, play polls every 20 ms: readNewLines appends newly written
 * report lines to frames_, keeping the byte offset in readBytes_ and any unfinished line in
 * partial_, and samplePeakRss raises peakRssMb_. The loop stops when the caller's over test holds,
 * the frame limit is passed, the child ends, or no frame has come for kHang. A child that is still
 * alive then gets SIGTERM, and SIGKILL if it has not ended after kHang. The first error found is
 * kept.
 */
#include "PlayerProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>

#include "DefaultThreadsRun.h"
#include "platform/File.h"

namespace playthrough {
namespace {

// Waits that only a hung program reaches: no new frame for this long, or no
// end this long after SIGTERM.
constexpr std::chrono::seconds kHang{300};
constexpr auto kPoll = std::chrono::milliseconds(20);

// An early wake from a signal only makes the next poll come sooner.
void pause() {
    const timespec wait{0, long(std::chrono::nanoseconds(kPoll).count())};
    nanosleep(&wait, nullptr);
}

// The child's exit status once it has ended (-1 for a signal), else nothing.
bool ended(pid_t pid, int& status) {
    int raw = 0;
    pid_t got;
    // With WNOHANG, 0 comes back while the child still runs. After the child has been reaped, a
    // later call fails, so callers must stop asking once this returns true.
    while ((got = waitpid(pid, &raw, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// The last line the program wrote on its standard output or error (of its
// last 4 KiB), behind ": "; empty when it wrote none.
std::string lastLine(const std::filesystem::path& output) {
    File file = File::openOnDisk(output);
    const std::int64_t size = file ? file.size() : 0;
    if (size <= 0) return {};
    // Only the last 4 KiB is read. Trailing newlines are dropped first, so "a\nb\n\n" gives ": b".
    std::string tail(std::size_t(std::min<std::int64_t>(size, 4096)), '\0');
    tail.resize(file.readAt(std::uint64_t(size) - tail.size(), tail.data(), tail.size()));
    while (!tail.empty() && tail.back() == '\n') tail.pop_back();
    const std::size_t start = tail.rfind('\n');
    return tail.empty() ? std::string() : ": " + tail.substr(start == std::string::npos ? 0 : start + 1);
}

}  // namespace

bool PlayerProgramRun::readNewLines(std::string& error) {
    File file = File::openOnDisk(report_);
    if (!file) return true;  // not created yet
    const std::int64_t size = file.size();
    // If the report has not grown, there is nothing new to read.
    if (size <= std::int64_t(readBytes_)) return true;
    std::string added(std::size_t(size - std::int64_t(readBytes_)), '\0');
    file.seek(std::int64_t(readBytes_));
    // The read may return fewer bytes than asked, so the offset moves on only by what actually
    // arrived.
    added.resize(file.read(added.data(), added.size()));
    readBytes_ += added.size();
    partial_ += added;
    std::size_t start = 0;
    // Only complete lines are parsed here; for example, "L1\nL2" parses L1 and keeps "L2" in
    // partial_ for the next call.
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        ShownFrame shown;
        const std::string line = partial_.substr(start, end - start);
        // Each earlier line became a frame, so frames_.size() + 1 is this line's number in the
        // report.
        if (!parseReportLine(line, shown)) {
            error = "the frame report's line " + std::to_string(frames_.size() + 1) + " is no report line: " +
                    line.substr(0, 80);
            return false;
        }
        frames_.push_back(std::move(shown));
    }
    partial_.erase(0, start);
    return true;
}

void PlayerProgramRun::samplePeakRss(pid_t pid) {
    // VmHWM is given in kB, and dividing by 1024 gives MiB. Once the process has gone the file
    // cannot be read, and the peak stays as it was.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            peakRssMb_ = std::max(peakRssMb_, std::strtod(line.c_str() + 6, nullptr) / 1024.0);  // kB
}

bool PlayerProgramRun::play(const std::filesystem::path& program, const std::filesystem::path& game,
                            const std::filesystem::path& keys, const std::filesystem::path& work,
                            std::uint32_t maxFrames, const PlayOver& over, std::string& error) {
    report_ = work / "frames.txt";
    const std::filesystem::path output = work / "output.txt";
    std::vector<std::string> variables = benchrun::playerEnvironment();
    variables.push_back("VORLY_PLAY_KEYS=" + keys.string());
    variables.push_back("VORLY_FRAME_REPORT=" + report_.string());
    std::vector<char*> envp;
    // envp points into the strings in variables, so variables must outlive the spawn call; the
    // child gets only these variables.
    for (std::string& each : variables) envp.push_back(each.data());
    envp.push_back(nullptr);
    std::string programText = program.string(), gameText = game.string();
    char* argv[] = {programText.data(), gameText.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, and the program path is used
    // as given.
    const int spawned = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + programText;
        return false;
    }

    int status = 0;
    bool gone = false;
    auto lastFrame = std::chrono::steady_clock::now();
    for (;;) {
        pause();
        const std::size_t before = frames_.size();
        if (!readNewLines(error)) break;
        samplePeakRss(pid);
        if (frames_.size() != before) lastFrame = std::chrono::steady_clock::now();
        // The over test runs before the exit check, so a play that finishes just as the child ends
        // still counts as done.
        if (over(frames_)) break;
        if (frames_.size() > maxFrames) {
            error = "the play was not over after " + std::to_string(maxFrames) + " shown frames";
            break;
        }
        if ((gone = ended(pid, status))) {
            error = "the program ended (status " + std::to_string(status) + ") before the play was over" +
                    lastLine(output);
            break;
        }
        if (std::chrono::steady_clock::now() - lastFrame > kHang) {
            error = "the program showed no frame for " + std::to_string(kHang.count()) + " s";
            break;
        }
    }
    // The child has already been reaped here, so there is nothing left to signal.
    if (gone) return false;
    kill(pid, SIGTERM);
    const auto stopped = std::chrono::steady_clock::now();
    while (!ended(pid, status)) {
        if (std::chrono::steady_clock::now() - stopped > kHang) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (error.empty()) error = "the program did not end within " + std::to_string(kHang.count()) + " s of SIGTERM";
            return false;
        }
        pause();
    }
    // A child that ends by a signal has status -1 and is counted as a failure; this is reported
    // only when no earlier error was set.
    if (error.empty() && status != 0)
        error = "the program ended with status " + std::to_string(status) + " when closed" + lastLine(output);
    return error.empty();
}

}  // namespace playthrough
