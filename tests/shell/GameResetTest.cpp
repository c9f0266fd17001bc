// The frame step's own state, its reset frames and the game reset's play
// flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <memory>
#include <optional>
#include <utility>

#include "graphics/D3DObject.h"
#include "graphics/MeshManager.h"
#include "graphics/ParticleManager.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "platform/Audio.h"
#include "platform/Thread.h"
#include "records/GameInfo.h"
#include "script/XMLManagerManager.h"
#include "services/ArchiveManager.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "services/PollingClock.h"
#include "services/SystemInfo.h"
#include "shell/InitGame.h"
#include "shell/MainLoop.h"
#include "shell/ReleaseAll.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/StandInScreen.h"
#include "support/TestSupport.h"

TEST(GameReset, PlayFlagsOfTheGameRecordsStartAfresh) {
    TempRoot root;
    GameInfo game;
    ScopedGlobal gameGlobal(g_gameInfo, &game);
    // A scene left behind: a texture clearing asked for, paused with pausing
    // forbidden, escape cancelling, game over, a text block open, the player
    // fixed, and frames counted.
    game.setClearTextureRequest(1);
    game.requestPauseToggle();
    game.applyPauseToggle();
    game.setPauseAllowed(0);
    game.setReconfigCount(2);
    game.setEscToCancel(1);
    game.setGameOver(1);
    game.setTextBlockActive(1);
    game.setPlayerSwitchable(0);
    game.setPlayerMoveEnabled(1);
    game.countDroppedFrame();
    ASSERT_EQ(game.isPaused(), 1);
    ASSERT_EQ(game.getPlayFrameCount(), 1);

    EXPECT_EQ(resetGame(), S_OK);
    EXPECT_EQ(game.isClearTextureRequested(), 0);
    EXPECT_EQ(game.isPauseAllowed(), 1);
    // Leaving the pause is requested, not forced.
    EXPECT_EQ(game.isPauseToggleRequested(), 1);
    EXPECT_EQ(game.getReconfigCount(), 1);
    EXPECT_EQ(game.isEscToCancel(), 0);
    EXPECT_EQ(game.isGameOver(), 0);
    EXPECT_EQ(game.isTextBlockActive(), 0);
    EXPECT_EQ(game.isPlayerSwitchable(), 1);
    EXPECT_EQ(game.getPlayFrameCount(), 0);
}

TEST(GameReset, TexturesAreLetGoAndTheirIdsRestart) {
    TempRoot root;
    TextureManager textures;
    ScopedGlobal textureGlobal(g_textureManager, &textures);
    auto held = textures.createNamed(internName("held.bmp"));
    textures.create();
    textures.setFlags(internName("held.bmp"), 2);
    textures.queueRemove(2);
    EXPECT_EQ(resetGame(), S_OK);
    EXPECT_EQ(textures.size(), 0u);
    EXPECT_EQ(textures.findCachedByName("held.bmp"), nullptr);
    EXPECT_EQ(textures.queuedRemovals(), 0u);
    // Ids start again from 1; the texture a user still holds lives on.
    EXPECT_EQ(textures.create()->getTag(), 1u);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(GameReset, SpriteManagersAndTheirSpritesGoFirst) {
    TempRoot root;
    SpriteAllocator::instance().fill();
    {
        auto textures = std::make_unique<TextureManager>();
        ScopedGlobal textureGlobal(g_textureManager, textures.get());
        auto sprites = std::make_unique<SpriteManagerManager>();
        ScopedGlobal spriteGlobal(g_spriteManagerManager, sprites.get());
        auto manager = sprites->findOrCreate("a.bmp");
        ASSERT_NE(manager->createSprite(0, 0, 8, 8, 0, 0, 1, 1), nullptr);
        EXPECT_EQ(SpriteAllocator::instance().handedOut(), 1u);
        manager.reset();
        EXPECT_EQ(resetGame(), S_OK);
        EXPECT_EQ(sprites->size(), 0u);
        EXPECT_EQ(sprites->findByTexture(internName("a.bmp")), nullptr);
        EXPECT_EQ(SpriteAllocator::instance().handedOut(), 0u);
        // The texture its manager held is let go with the others.
        EXPECT_EQ(textures->size(), 0u);
    }
    SpriteAllocator::instance().freeBlocks();
}

TEST(GameReset, MeshesAndParticlesAllGo) {
    TempRoot root;
    auto particles = std::make_unique<ParticleManager>();
    ScopedGlobal particleGlobal(g_particleManager, particles.get());
    particles->init();
    particles->emit(0, 0, 0);
    auto meshes = std::make_unique<MeshManager>();
    ScopedGlobal meshGlobal(g_meshManager, meshes.get());
    meshes->createNamed(internName("a.x"));
    meshes->createNamed(internName("b.x"));
    EXPECT_EQ(resetGame(), S_OK);
    EXPECT_EQ(meshes->size(), 0u);
    EXPECT_EQ(meshes->findCachedByName("a.x"), nullptr);
    EXPECT_EQ(particles->liveCount(), 0u);
}

TEST(FrameStep, StartsFromTheFloatingPointDefaults) {
    for (int rounding : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(rounding);
        std::feraiseexcept(FE_INEXACT | FE_DIVBYZERO);
        EXPECT_EQ(frameStep(), 0);
        EXPECT_EQ(std::fegetround(), FE_TONEAREST) << rounding;
        EXPECT_EQ(std::fetestexcept(FE_INEXACT | FE_DIVBYZERO), 0) << rounding;
    }
}

namespace {
// The frame counter's peers while a play is recorded: this wait paces the
// frames (vsync on, no retrace that gives 60 Hz), and a Present more than
// 18 ms after the one before counts a dropped frame.
struct RecordedPlayPeers : FrameCounterPeers {
    int droppedFrames = 0;
    bool deviceVsync() override { return true; }
    bool retraceGives60Hz() override { return false; }
    std::optional<ReplayState> replay() override { return ReplayState{0, 1, true}; }
    bool gameInfoExists() override { return true; }
    float gameVariable(NameHandle) override { return 0.0f; }
    void countDroppedFrame() override { ++droppedFrames; }
    bool gamePaused() override { return false; }
    std::optional<PlayerCentre> playerCentre() override { return std::nullopt; }
};
}  // namespace

// A frame step that finds the other loader ready runs the game reset and
// nothing else: nothing is drawn or presented and no frame goes by. The new
// scene's first frame is paced from the last picture, so the reset and that
// frame share one frame period; a reset that makes the picture late counts
// as a dropped frame in that picture's test, as a slow frame does.
TEST(FrameStep, AResetFramePresentsNothingAndItsTimeCountsInTheNextPicture) {
    struct Case {
        std::uint32_t resetMs;  // the reset's time, before the next frame step
        int dropped;
    } cases[] = {{5, 0}, {30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a reset of " << c.resetMs << " ms");
        LoggedTest log;
        markMainThread();
        PollingClock clock(1000);
        ScopedInstance<Clock> installedClock(clock);
        StandInScreen<> screen;
        NullAudioBackend audio;
        RecordedPlayPeers peers;
        OwnedGlobal<SystemInfo> systemInfo(g_systemInfo, new SystemInfo());
        log.root().writeScripts({{"scene.xml", "<exbulletml><action label=\"top\"><wait>1</wait></action></exbulletml>"}});
        OwnedGlobal<ArchiveManager> archive(g_archiveManager, new ArchiveManager());
        OwnedGlobal<XMLManagerManager> loaders(g_xmlManagerManager, new XMLManagerManager());
        ScopedGlobal<BulletML_Node_Manager*> document(g_currentDocument, nullptr);
        ScopedGlobal<VirtualXMLManager*> loader(g_currentLoader, nullptr);
        ASSERT_TRUE(screen.window.create("t", 0, 0, 640, 480, nullptr));
        ASSERT_EQ(createDirect3DObject(), S_OK);
        ASSERT_EQ(InitGame(640, 480, false, 1, 1), S_OK);
        delete std::exchange(g_frameCounter, new FrameCounter(peers));
        FrameCounter& frames = *g_frameCounter;
        frames.start();
        auto presents = [&screen] { return screen.gfx.callsOf("Present").size(); };

        // A frame of the old scene: drawn, paced and presented.
        EXPECT_EQ(frameStep(), 0);
        ASSERT_EQ(frames.getFrameNumber(), 1u);
        ASSERT_EQ(presents(), 1u);
        const std::uint32_t shown = clock.nowMs();

        g_xmlManagerManager->queueLoad(u"scene.xml");
        ASSERT_TRUE(g_xmlManagerManager->getOther()->isReadyToSwitch());
        screen.gfx.clearCalls();
        clock.advance(c.resetMs);
        EXPECT_EQ(frameStep(), 0);
        EXPECT_NE(g_currentDocument, nullptr);  // the reset ran
        // Nothing drawn, nothing presented, no frame gone by.
        EXPECT_TRUE(screen.gfx.callsOf("BeginScene").empty());
        EXPECT_TRUE(screen.gfx.callsOf("Clear").empty());
        EXPECT_TRUE(screen.gfx.draws().empty());
        EXPECT_EQ(presents(), 0u);
        EXPECT_EQ(frames.getFrameNumber(), 1u);
        EXPECT_EQ(clock.nowMs() - shown, c.resetMs);

        // The new scene's first frame: shown one frame period after the last
        // picture, or at once when the reset took longer.
        EXPECT_EQ(frameStep(), 0);
        EXPECT_EQ(presents(), 1u);
        EXPECT_EQ(frames.getFrameNumber(), 2u);
        EXPECT_EQ(clock.nowMs() - shown, std::max<std::uint32_t>(c.resetMs, 17u));
        EXPECT_EQ(peers.droppedFrames, c.dropped);

        releaseAll();
    }
}
