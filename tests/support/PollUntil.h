// Waiting for what another thread or process does. A test waits for the
// thing it checks, however long a loaded machine makes it take; wall time
// bounds the wait only so that a hang fails the test instead of stalling the
// suite. A sanitizer build on a machine busy with other jobs takes many times
// its idle time, and the bound is far beyond that.
#pragma once
#include <chrono>
#include <string>
#include <thread>

inline constexpr std::chrono::seconds kHangBound{240};

// The bound as a prefix of a shell command that runs a program: the run ends
// with status 124 when it reaches it.
inline std::string hangBoundPrefix() { return "timeout " + std::to_string(kHangBound.count()) + " "; }

// Runs `round` (it polls what it waits on and says whether that has
// happened) until it returns true, pausing `pause` between rounds. False
// when the hang bound passed first.
template <typename Round>
bool pollUntil(Round round, std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    for (;;) {
        if (round()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
    }
}
