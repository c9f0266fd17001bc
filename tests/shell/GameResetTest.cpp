// The frame step's own state and the game reset's play flags.
#include <gtest/gtest.h>

#include <cfenv>
#include <memory>

#include "graphics/MeshManager.h"
#include "graphics/ParticleManager.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "shell/MainLoop.h"
#include "support/ScopedGlobal.h"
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
