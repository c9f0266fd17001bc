#include "services/FatalExit.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/Thread.h"
#include "platform/Window.h"
#include "services/DebugInfo.h"
#include "services/ManagerRelease.h"

namespace {
std::atomic<bool> g_fatalRequested{false};
// The first failing fatal exit's cause, kept for fatalExitCause.
std::mutex g_causeLock;
std::optional<std::string> g_cause;
}

void fatalExit(std::string_view line, int status) {
    if (!line.empty()) logLine(line);
    if (status != 0) {
        std::lock_guard<std::mutex> lock(g_causeLock);
        if (!g_cause) g_cause = g_debugInfo ? g_debugInfo->lastLine() : std::string();
    }
    if (!isMainThread()) {
        g_fatalRequested = true;
        endThisThread();
    }
    if (Window* window = Window::instance()) window->showCursor(true);
    // Without the release peer the managers stay as they are; the line says
    // so (the exit itself must not wait on the missing peer).
    if (ManagerRelease* release = PeerSlot<ManagerRelease>::find())
        release->releaseAll();
    else
        reportMissingPeer(ManagerRelease::kPeerName);
    std::exit(status);
}

bool fatalExitRequested() { return g_fatalRequested.load(); }

std::optional<std::string> fatalExitCause() {
    std::lock_guard<std::mutex> lock(g_causeLock);
    return g_cause;
}
