// The drawing's peers as the running program has them: each answer reads the
// input object, the object manager or the sound-object manager through its
// process-wide pointer.
#include "graphics/RenderPeers.h"

#include "input/DInputObject.h"
#include "objects/BulletObject.h"
#include "objects/BulletObjectManager.h"
#include "objects/DSoundObjectManager.h"
#include "objects/IntBulletObjectManager.h"
#include "objects/SelectableObjectManager.h"
#include "services/Managers.h"
#include "shell/ManagerPeers.h"

namespace {
// Every answer reads the process-wide pointers at the moment it is called, so a manager that is
// created or released later is seen as it is then.
class ManagerPeers : public RenderPeers {
public:
    bool inputExists() override { return g_dinputObject != nullptr; }
    // nullopt, meaning there is no object manager or no pause manager, is kept apart from an
    // existing but empty pause list, which gives 0.
    std::optional<std::uint32_t> pauseObjectCount() override {
        BulletObjectManager* objects = g_bulletObjectManager;
        if (!objects) return std::nullopt;
        IntBulletObjectManager* pause = objects->getPauseManager();
        if (!pause) return std::nullopt;
        return pause->size();
    }
    bool playerExists() override {
        BulletObjectManager* objects = g_bulletObjectManager;
        return objects && objects->getPlayer();
    }
    // Facts are given only while a player exists. Without a sound manager, the two sound counts
    // read 0 rather than withholding the facts.
    std::optional<DebugWorldFacts> debugWorldFacts() override {
        BulletObjectManager* objects = g_bulletObjectManager;
        BulletObject* player = objects ? objects->getPlayer() : nullptr;
        if (!player) return std::nullopt;
        DSoundObjectManager* sound = g_dsoundObjectManager;
        DebugWorldFacts facts;
        facts.playerLeft = player->getLeft();
        facts.playerTop = player->getTop();
        facts.objectCount = objects->countObjects();
        facts.selectableWaitFlag = objects->getSelectableManager()->getWaitFlag();
        facts.soundObjectCount = sound ? sound->getObjectCount() : 0;
        facts.soundTrackCount = sound ? sound->getTrackCount() : 0;
        return facts;
    }
};
}  // namespace

// A function-local static is built on its first call, and every call returns that same object.
RenderPeers& renderManagerPeers() {
    static ManagerPeers peers;
    return peers;
}
