#include "services/FatalExit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Thread.h"
#include "platform/Window.h"
#include "services/DebugInfo.h"
#include "services/ManagerRelease.h"

namespace {
std::atomic<bool> g_fatalRequested{false};
// The first failing fatal exit's cause, kept for fatalExitCause, and the line
// its echo shows.
std::mutex g_causeLock;
std::optional<std::string> g_cause;
std::optional<std::string> g_echoCause;
// The program the echo names; empty while the echo is off.
std::string g_echoProgram;
// The last line writeErrorLine wrote.
std::string g_lastErrorLine;
// What the program's own exit fails with while it is set.
std::function<std::string()> g_ownExitCause;

// The cause as one line: the given line, else the last the log named, else
// the last line already shown on standard error. Called under g_causeLock.
std::string causeText(std::string_view line) {
    if (!line.empty()) return std::string(line);
    std::string cause = g_debugInfo ? g_debugInfo->lastCause() : std::string();
    if (cause.empty()) cause = g_lastErrorLine;
    return cause.empty() ? "原因の記録がない致命的なエラーで終了しました" : cause;
}

// Prints the first failing exit's cause, unless writeErrorLine already did.
void echoCause() {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(g_causeLock);
        if (g_echoProgram.empty() || !g_echoCause || *g_echoCause == g_lastErrorLine) return;
        line = g_echoProgram + ": " + *g_echoCause;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// The one way out: `cause`, when given, is what the exit names in place of
// the log line.
[[noreturn]] void endProgram(std::string_view line, std::string_view cause, int status) {
    if (!line.empty()) logLine(line);
    std::string ownExitCause;
    if (status == 0 && g_ownExitCause && isMainThread()) {
        ownExitCause = g_ownExitCause();
        cause = ownExitCause;
        status = 1;
    }
    if (status != 0) {
        std::lock_guard<std::mutex> lock(g_causeLock);
        if (!g_cause)
            g_cause = !cause.empty() ? std::string(cause) : g_debugInfo ? g_debugInfo->lastLine() : std::string();
        if (!g_echoCause) g_echoCause = causeText(!cause.empty() ? cause : line);
    }
    if (!isMainThread()) {
        g_fatalRequested = true;
        endThisThread();
    }
    if (status != 0) echoCause();
    if (Window* window = Window::instance()) window->showCursor(true);
    // Without the release peer the managers stay as they are; the line says
    // so (the exit itself must not wait on the missing peer).
    if (ManagerRelease* release = PeerSlot<ManagerRelease>::find())
        release->releaseAll();
    else
        reportMissingPeer(ManagerRelease::kPeerName);
    std::exit(status);
}
}  // namespace

void fatalExit(std::string_view line, int status) { endProgram(line, {}, status); }

void fatalExitFrom(std::string_view line, std::string_view cause) { endProgram(line, cause, 1); }

void setOwnExitCause(std::function<std::string()> cause) { g_ownExitCause = std::move(cause); }

bool fatalExitRequested() { return g_fatalRequested.load(); }

std::optional<std::string> fatalExitCause() {
    std::lock_guard<std::mutex> lock(g_causeLock);
    return g_cause;
}

void echoFatalExitCause(std::string_view program) {
    std::lock_guard<std::mutex> lock(g_causeLock);
    g_echoProgram = program;
}

void writeErrorLine(std::string_view line) {
    std::string shown;
    {
        std::lock_guard<std::mutex> lock(g_causeLock);
        g_lastErrorLine = line;
        shown = g_echoProgram.empty() ? std::string(line) : g_echoProgram + ": " + std::string(line);
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
}
