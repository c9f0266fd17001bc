// A replay stage starts with the player's shot, option and bomb scripts
// stopped and the slow counter cleared, as it was recorded.
#include "input/ReplayStartPeers.h"
#include "objects/PlayerStep.h"
#include "shell/ManagerPeers.h"
#include "shell/TopObjectsSetup.h"

namespace {
class ManagerPeers : public ReplayStartPeers {
public:
    void stopTopScripts() override { stopPlayerTopScripts(); }
    void resetSlowCounter() override { ::resetSlowCounter(); }
};
}  // namespace

ReplayStartPeers& replayStartManagerPeers() {
    static ManagerPeers peers;
    return peers;
}
