// The object pool filled and an object manager made on it, set as the
// process's g_bulletObjectManager for the life of the holder. The pointer is
// put back and the manager gone before the pool's blocks are freed.
#pragma once
#include <memory>

#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "support/FilledPool.h"
#include "support/ScopedGlobal.h"

class ObjectManagerInPlace {
public:
    // A fresh manager on the same pool; the old one goes first.
    void renewManager() {
        manager_.reset();
        manager_ = std::make_unique<BulletObjectManager>();
        g_bulletObjectManager = manager_.get();
    }
    // Lets go of the manager, for a process that ends in the program's
    // release, which deletes it through the global.
    void leaveToTheRelease() { static_cast<void>(manager_.release()); }

private:
    FilledPool<BulletObjectAllocator> pool_;
    std::unique_ptr<BulletObjectManager> manager_ = std::make_unique<BulletObjectManager>();
    ScopedGlobal<BulletObjectManager*> global_{g_bulletObjectManager, manager_.get()};
};
