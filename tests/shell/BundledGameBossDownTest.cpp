// The bundled game's bosses shot down, as the play-through shoots down the
// mid-boss and the boss of stage 1: in the frame a boss leaves the field it
// bursts (five flashes at once), its own blast sound starts, and every bullet
// on the screen becomes an item flying to the ship, so that from the next
// frame on no bullet is left to hit or graze until the next wave fires.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "objects/BulletObject.h"
#include "objects/BulletObjectManager.h"
#include "objects/DSoundObject.h"
#include "objects/DSoundObjectManager.h"
#include "objects/IntBulletObjectManager.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "services/NamePool.h"
#include "shell/BundledGameCopy.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

// The bosses are the enemies worth this much or more (the mid-boss 3,000,
// the boss 20,000; a winged enemy 500).
constexpr std::int32_t kBossScore = 3000;

std::size_t bossesOnField(IntBulletObjectManager& enemies) {
    std::size_t bosses = 0;
    for (BulletObject* e = enemies.front(); e; e = IntBulletObjectManager::next(e))
        bosses += e->getState() == 0 && e->getScore() >= kBossScore;
    return bosses;
}

// Plain objects made in this frame step (a frame step or none behind them).
std::size_t newPlainObjects(IntBulletObjectManager& plain) {
    std::size_t made = 0;
    for (BulletObject* o = plain.front(); o; o = IntBulletObjectManager::next(o)) made += o->getAge() <= 1;
    return made;
}

bool blastSounding() {
    const NameHandle blast = internWideName(u"se_boss_down");
    for (const DSoundObject* sound : g_dsoundObjectManager->getObjects())
        if (sound && sound->getWideName() == blast) return true;
    return false;
}

// What the frames around a boss's end showed.
struct BossEnd {
    std::uint32_t frame = 0;           // the frame step the boss left the field
    std::size_t bulletsBefore = 0;     // bullets on the screen the frame before
    std::size_t itemsBefore = 0;
    std::size_t flashes = 0;           // plain objects made in that frame
    bool blast = false;                // its sound object made in that frame
    std::size_t bulletsAfter = 99;     // bullets on the screen the frame after
    std::size_t itemsAfter = 0;
};

TEST(BundledGameBossDown, ABossShotDownBurstsWithItsOwnBlastAndTurnsEveryBulletIntoAnItem) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    std::vector<BossEnd> ends;
    std::size_t bosses = 0, bullets = 0, items = 0;
    bool blastBefore = false;
    run.setStepHooks(nullptr, [&](std::uint32_t frame) {
        BulletObjectManager* objects = g_bulletObjectManager;
        const std::size_t bossesNow = bossesOnField(*objects->getEnemyManager());
        const std::size_t bulletsNow = objects->getBulletManager()->size();
        const std::size_t itemsNow = objects->getItemManager()->size();
        const bool blastNow = blastSounding();
        if (!ends.empty() && ends.back().frame + 1 == frame) {
            ends.back().bulletsAfter = bulletsNow;
            ends.back().itemsAfter = itemsNow;
        }
        if (bossesNow < bosses) {
            BossEnd end;
            end.frame = frame;
            end.bulletsBefore = bullets;
            end.itemsBefore = items;
            end.flashes = newPlainObjects(*objects->getPlainObjectManager());
            end.blast = blastNow && !blastBefore;
            ends.push_back(end);
        }
        bosses = bossesNow;
        bullets = bulletsNow;
        items = itemsNow;
        blastBefore = blastNow;
        return true;
    });
    // The boss is shot down a little before the stage's last frame, 4293.
    const HeadlessRun::Result played = run.run(playThroughInput(), 0, 4250);
    run.setStepHooks(nullptr, nullptr);
    ASSERT_FALSE(frameLines(played.trace).empty());

    ASSERT_EQ(ends.size(), 2u) << "the mid-boss and the boss";
    for (const BossEnd& end : ends) {
        SCOPED_TRACE("the boss gone at frame " + std::to_string(end.frame));
        EXPECT_GE(end.bulletsBefore, 20u) << "a boss fight without its bullets";
        // The wide flash and the four round it; a spark of a hit may come too.
        EXPECT_GE(end.flashes, 5u);
        EXPECT_TRUE(end.blast);
        EXPECT_EQ(end.bulletsAfter, 0u);
        EXPECT_GE(end.itemsAfter, end.itemsBefore + end.bulletsBefore);
    }
}

}  // namespace
