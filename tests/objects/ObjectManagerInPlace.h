// The object pool filled and an object manager made on it, set as the
// process's g_bulletObjectManager for the life of the holder. The pointer is
// put back and the manager gone before the pool's blocks are freed.
#pragma once
#include <optional>

#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "support/ScopedGlobal.h"

class ObjectManagerInPlace {
public:
    BulletObjectManager& manager() { return *manager_; }
    // A fresh manager on the same pool; the old one goes first.
    void renewManager() {
        manager_.reset();
        manager_.emplace();
        g_bulletObjectManager = &*manager_;
    }

private:
    struct FilledPool {
        FilledPool() { BulletObjectAllocator::instance().fill(); }
        ~FilledPool() { BulletObjectAllocator::instance().freeBlocks(); }
    };
    FilledPool pool_;
    std::optional<BulletObjectManager> manager_{std::in_place};
    ScopedGlobal<BulletObjectManager*> global_{g_bulletObjectManager, &*manager_};
};
