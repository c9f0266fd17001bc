/*
 * Drives one table that pairs each peer interface's name with its slot's installed test and an
 * installer that points the slot at the shell's answer object. Installing, listing the missing
 * peers and the start check all walk this same table, so its order is the order of the names
 * reported.
 */
#include "shell/Peers.h"

#include "runtime/SysVars.h"
#include "services/FatalExit.h"
#include "shell/ManagerPeers.h"

namespace {
struct PeerEntry {
    const char* name;
    bool (*installed)();
    void (*install)();
};

// The interface and its answer accessor are fixed at compile time. The lambda captures nothing, so
// it converts to the plain function pointer that PeerEntry holds.
template <typename Interface, Interface& (*answers)()>
constexpr PeerEntry peer() {
    return {Interface::kPeerName, &PeerSlot<Interface>::installed, [] { PeerSlot<Interface>::install(&answers()); }};
}

const PeerEntry kPeers[] = {
    peer<ManagerRelease, managerRelease>(),
    peer<FrameCounterPeers, frameCounterManagerPeers>(),
    peer<BuiltinVariableTable, sysVarTable>(),
    peer<PreloadPeers, preloadManagerPeers>(),
    peer<PlayEnvironmentPeers, playEnvironmentManagerPeers>(),
    peer<RenderPeers, renderManagerPeers>(),
    peer<ReplayStartPeers, replayStartManagerPeers>(),
};
}  // namespace

void installPeers() {
    for (const PeerEntry& entry : kPeers) entry.install();
}

std::vector<std::string_view> missingPeers() {
    std::vector<std::string_view> names;
    for (const PeerEntry& entry : kPeers)
        if (!entry.installed()) names.emplace_back(entry.name);
    return names;
}

void requirePeers() {
    const std::vector<std::string_view> missing = missingPeers();
    // With every peer installed, start-up goes on without any output.
    if (missing.empty()) return;
    // The fatal exit names a missing release peer itself.
    for (std::string_view name : missing)
        if (name != ManagerRelease::kPeerName) reportMissingPeer(name);
    fatalExit();
}

// Installing has to come first; the check alone would find every slot that was not installed
// elsewhere empty.
void startPeers() {
    installPeers();
    requirePeers();
}
