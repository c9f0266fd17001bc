// The game records' questions about the replay manager, answered through its
// process-wide pointer; without a replay manager nothing is played back.
#include "input/ReplayManager.h"
#include "records/PlayEnvironment.h"
#include "services/Managers.h"
#include "shell/ManagerPeers.h"

namespace {
class ManagerPeers : public PlayEnvironmentPeers {
public:
    bool replayManagerExists() override { return g_replayManager != nullptr; }
    bool replayPlayingBack() override {
        return g_replayManager != nullptr && g_replayManager->getMode() == ReplayManager::kPlayBack;
    }
    bool replayStarted() override { return g_replayManager != nullptr && g_replayManager->isReplayStarted() != 0; }
};
}  // namespace

PlayEnvironmentPeers& playEnvironmentManagerPeers() {
    static ManagerPeers peers;
    return peers;
}
