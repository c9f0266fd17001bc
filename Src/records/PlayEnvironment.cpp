/*
 * Answers the records' questions about their surroundings. Configuration questions go through
 * g_systemInfo, and each falls back to a fixed default when that pointer is null. Replay questions
 * go to whatever PlayEnvironmentPeers is installed in its PeerSlot.
 */
#include "records/PlayEnvironment.h"

#include "services/Managers.h"
#include "services/PeerSlot.h"
#include "services/SystemInfo.h"

namespace playenv {

bool configurationExists() { return g_systemInfo != nullptr; }

std::int32_t systemType() { return g_systemInfo ? static_cast<std::int32_t>(g_systemInfo->getSystemType()) : 0; }

bool allStage() { return g_systemInfo && g_systemInfo->getAllStage() != 0; }

std::int32_t maxContinue() { return g_systemInfo ? static_cast<std::int32_t>(g_systemInfo->getMaxContinue()) : 3; }

void storeMaxContinue(std::int32_t count) {
    if (g_systemInfo) g_systemInfo->setMaxContinue(static_cast<std::uint32_t>(count));
}

std::int32_t replaySlot() { return g_systemInfo ? g_systemInfo->getReplay() : 0; }

std::uint32_t versionWord() {
    // With no configuration record the word is major 2, minor 0, so (2 << 8) | 0 = 512.
    if (!g_systemInfo) return (2u << 8) | 0u;
    return (g_systemInfo->getVersionMajor() << 8) + g_systemInfo->getVersionMinor();
}

bool replayManagerExists() { return PeerSlot<PlayEnvironmentPeers>::get().replayManagerExists(); }

bool replayPlayingBack() { return PeerSlot<PlayEnvironmentPeers>::get().replayPlayingBack(); }

bool replayStarted() { return PeerSlot<PlayEnvironmentPeers>::get().replayStarted(); }

}  // namespace playenv
