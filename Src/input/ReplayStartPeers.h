// What the start of a replay stage needs from the world: the running scripts
// of the player's shot, option and bomb top objects stop, and the player
// step's slow counter clears. The shell, which knows the world, installs the
// answers (services/PeerSlot.h).
#pragma once
#include "services/PeerSlot.h"

class ReplayStartPeers {
public:
    virtual ~ReplayStartPeers() = default;

    virtual void stopTopScripts() = 0;
    virtual void resetSlowCounter() = 0;

    static constexpr const char* kPeerName = "ReplayStartPeers";
};
