#include "ToolLog.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/Path.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"

namespace {
// The tool's log while its run lasts: the engine's fatal exit ends the
// process without returning to main, and the exit handler finishes it.
ToolLog* g_toolLog = nullptr;

// The cause of a fatal exit whose last line before it was blank (a framed
// message): the last line with text before the release block, which opens
// with the log's last row of asterisks.
std::string causeBeforeRelease(const std::vector<std::string>& lines) {
    std::size_t end = lines.size();
    while (end > 0 && lines[end - 1] != kAsterisks53) --end;
    for (std::size_t i = end > 0 ? end - 1 : 0; i-- > 0;) {
        if (!lines[i].empty() && lines[i].find_first_not_of('*') != std::string::npos) return lines[i];
    }
    return "the engine ended the run";
}
}  // namespace

ToolLog::ToolLog(const char* tool, int& argc, char** argv) : tool_(tool), folder_(tool) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--log" || arg == "-v") {
            shown_ = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    if (folder_.ok()) {
        Path::setRoot(folder_.path());
        g_debugInfo = new DebugInfo("debug.txt");
    }
    if (!g_toolLog) {
        g_toolLog = this;
        static const bool registered = std::atexit(finishAtExit) == 0;
        (void)registered;
    }
}

ToolLog::~ToolLog() {
    finish(0);
    if (g_toolLog == this) g_toolLog = nullptr;
}

std::vector<std::string> ToolLog::lines() const {
    std::vector<std::string> lines;
    if (!folder_.ok()) return lines;
    std::ifstream in(folder_.path() / "debug.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int ToolLog::fail(std::string_view cause) {
    causes_.emplace_back(cause);
    failed_ = true;
    return 1;
}

void ToolLog::remark(std::string_view line) { causes_.emplace_back(line); }

void ToolLog::show() {
    std::fflush(stdout);
    delete g_debugInfo;
    g_debugInfo = nullptr;
    if (shown_) folder_.echoLines("debug.txt", stderr, "log: ");
    for (const std::string& cause : causes_) std::fprintf(stderr, "%s: %s\n", tool_.c_str(), cause.c_str());
    std::fflush(stderr);
    folder_.remove();
}

int ToolLog::finish(int status) {
    if (finished_) return status;
    finished_ = true;
    show();
    return failed_ ? 1 : status;
}

void ToolLog::finishAtExit() {
    ToolLog* log = g_toolLog;
    if (!log || log->finished_) return;
    log->finished_ = true;
    // Only the engine's fatal exit leaves without finishing the run; a
    // script's "exit" (status 0) has no cause.
    if (const std::optional<std::string> cause = fatalExitCause()) {
        log->causes_.push_back(cause->empty() ? causeBeforeRelease(log->lines()) : *cause);
    }
    log->show();
}
