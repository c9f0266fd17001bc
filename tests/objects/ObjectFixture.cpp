/*
 * Sets up the object suites' process state. The constructor opens the recording device, then makes
 * the game records and the frame counter and installs each one as its global. startOver tears
 * these down and makes them again. The rest are helpers: step frames, hash every listed object's
 * fields, and count log lines.
 */
#include "objects/ObjectFixture.h"

#include <cstring>

#include "services/Fnv1a.h"
#include "services/Managers.h"
#include "support/RecordingDeviceObject.h"

ObjectTest::ObjectTest() {
    openRecordingDeviceObject(window, d3d, d3dGlobal_);
    makeRecordsAndObjects();
}

void ObjectTest::makeRecordsAndObjects() {
    game_ = std::make_unique<GameInfo>();
    gameGlobal_.emplace(g_gameInfo, game_.get());
    game_->setPlayerMoveEnabled(1);
    frames_ = std::make_unique<FrameCounter>();
    framesGlobal_.emplace(g_frameCounter, frames_.get());
    objects_.emplace();
}

void ObjectTest::startOver() {
    // The object manager and its pool end first, while the game-record and frame-counter globals
    // still point at live objects. Each global is then released before the record it names.
    objects_.reset();
    gameGlobal_.reset();
    game_.reset();
    framesGlobal_.reset();
    frames_.reset();
    makeRecordsAndObjects();
}

Sprite* ObjectTest::sprite(float width, float height) {
    sprites.push_back(std::make_unique<Sprite>());
    sprites.back()->setSize(width, height);
    return sprites.back().get();
}

void ObjectTest::frames(int n) {
    for (int i = 0; i < n; ++i) {
        manager().resetEnemyCountCache();
        manager().execBullet();
    }
}

std::uint64_t ObjectTest::stateHash() {
    Fnv1a hash;
    for (IntBulletObjectManager* list : manager().allLists()) {
        // The list's size goes in before its objects, so the same objects split differently across
        // lists give a different hash.
        hash.add(list->size());
        for (BulletObject* object = list->front(); object; object = IntBulletObjectManager::next(object)) {
            hash.add(object->getTag());
            hash.add(object->getState());
            hash.add(object->isActive());
            hash.add(object->getFlags());
            for (float value : {object->getLeft(), object->getTop(), object->getX(), object->getY(),
                                object->getVelocityX(), object->getVelocityY(), object->getDirection(),
                                object->getSpeed(), object->getWidth(), object->getHeight()}) {
                hash.add(value);
            }
        }
    }
    return hash.value();
}

int ObjectTest::countLogLines(std::string_view text) const {
    int count = 0;
    for (const std::string& line : log.logLines()) {
        // Counts matching lines, not matches: a line holding the text twice adds one.
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}
