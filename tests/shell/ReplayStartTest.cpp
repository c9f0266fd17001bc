// A replay stage starts with the player's shot, option and bomb scripts
// stopped, in every mode, through the game's own "startreplay": the fixture's
// stage shoots (Z held) for ten frames before its replay start.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "input/ReplayManager.h"
#include "objects/BulletObject.h"
#include "objects/BulletObjectManager.h"
#include "services/Managers.h"
#include "shell/HeadlessRun.h"

namespace {

constexpr int kKeyZ = 0x2C;
constexpr std::uint32_t kMaxFrames = 400;
constexpr std::array<TopObject, 5> kStopped = {TopObject::kShot1, TopObject::kShot2, TopObject::kOption,
                                               TopObject::kBomb, TopObject::kBomb2};

// What the frames up to the replay start showed.
struct StartFrame {
    bool shotRanBefore = false;
    bool seen = false;
    std::array<std::int32_t, 5> running{};
};

// Runs the copy, with the option and bomb scripts set running on every frame
// before the replay start (the shot's runs from the held key), and notes the
// five scripts' state after the frame whose step started the replay.
StartFrame runToTheStart(HeadlessRun& run, const InputScript& keys, std::int32_t slot, std::int32_t mode) {
    StartFrame start;
    run.setFrameObserver([&start](std::uint32_t, RecordingBackend&) {
        if (start.seen || !g_replayManager || !g_bulletObjectManager) return;
        const BulletObjectManager& objects = *g_bulletObjectManager;
        if (g_replayManager->isActive()) {
            start.seen = true;
            for (std::size_t i = 0; i < kStopped.size(); ++i)
                if (BulletObject* object = objects.getTopObject(kStopped[i]))
                    start.running[i] = object->isRuntimeActive();
            return;
        }
        if (BulletObject* shot = objects.getTopObject(TopObject::kShot1))
            start.shotRanBefore = start.shotRanBefore || shot->isRuntimeActive();
        for (TopObject which : {TopObject::kOption, TopObject::kBomb, TopObject::kBomb2})
            if (BulletObject* object = objects.getTopObject(which)) object->setRuntimeActive(1);
    });
    run.run(keys, slot, kMaxFrames, mode);
    run.setFrameObserver(nullptr);
    return start;
}

TEST(ReplayStart, StopsTheShotOptionAndBombScriptsOnTheStartFrameInEveryMode) {
    HeadlessRun run(std::filesystem::path(VORLY_FIXTURES) / "replaystart/game");
    ASSERT_TRUE(run.ok()) << run.error();
    InputScript shoot;
    shoot.add({0, kMaxFrames, {kKeyZ}});
    struct Case {
        const char* name;
        std::int32_t slot;
        std::int32_t mode;
    } cases[] = {{"record", 0, ReplayManager::kRecord},
                 {"play back", 1, ReplayManager::kPlayBack},
                 {"restart", 1, ReplayManager::kRestart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.slot > 0) {
            ASSERT_EQ(run.replaySlots(), std::vector<std::int32_t>{c.slot});
        }
        const StartFrame start = runToTheStart(run, shoot, c.slot, c.mode);
        ASSERT_TRUE(start.seen) << "no replay start";
        EXPECT_TRUE(start.shotRanBefore);
        EXPECT_EQ(start.running, (std::array<std::int32_t, 5>{})) << "shot 1, shot 2, option, bomb, bomb 2";
    }
}

}  // namespace
