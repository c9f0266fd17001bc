// The debug overlay's lines: places, labels and numbers, the switches that
// turn it on, and a texture-memory use below zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "support/FilledPool.h"
#include "graphics/DebugOverlay.h"
#include "graphics/MeshManager.h"
#include "graphics/ParticleManager.h"
#include "objects/BulletObject.h"
#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "services/FrameCounter.h"
#include "support/ScopedGlobal.h"

namespace {
// Builds a bullet manager over a filled block pool, installs it as the global for the fixture's
// lifetime and turns the debug display switch on at construction. player() creates a plain object
// and registers it as the player. The tests compare debugOverlayLines() with the lines the overlay
// should hold, check that drawDebugOverlay() issues draws only when the lines are non-empty, and
// check that texture-memory use below zero is printed with its minus sign.
class DebugOverlayTest : public GfxTest {
protected:
    DebugOverlayTest() { systemInfo.make().setDebugDisplay(1); }
    BulletObject* player() {
        BulletObject* player = bullets.createPlainObject();
        bullets.setPlayer(player);
        return player;
    }
    // Integer division truncates toward zero, so -3145728 bytes gives "-3" and 1572864 bytes gives
    // "1".
    static std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / 1048576); }

    FilledPool<BulletObjectAllocator> bulletBlocks;
    BulletObjectManager bullets;
    // Declared after bullets, so it is destroyed first and the global's hold ends before the
    // manager goes away.
    ScopedGlobal<BulletObjectManager*> bulletsGlobal{g_bulletObjectManager, &bullets};
};
}  // namespace

TEST_F(DebugOverlayTest, LinesInTheirPlacesWithTheirLabels) {
    D3DObject& d3d = created();
    BulletObject* p = player();
    // The expected text shows the float 0.1f to nine significant digits, "0.100000001", not "0.1".
    p->setLeft(0.1f);
    p->setTop(320.0f);
    // The player plus this one bullet give the expected "Bullets = 2".
    bullets.createBullet();
    FrameCounter frameCounter;
    ScopedGlobal frameCounterGlobal(g_frameCounter, &frameCounter);
    ParticleManager particles;
    particles.init();
    for (int i = 0; i < 3; ++i) particles.emit(0, 0, 0);
    ScopedGlobal particleGlobal(g_particleManager, &particles);
    MeshManager meshes;
    for (int i = 0; i < 2; ++i) meshes.create();
    ScopedGlobal meshGlobal(g_meshManager, &meshes);
    // The mesh passes' buffers take device memory.
    const std::string used = megabytes(d3d.getTextureMemoryUsed());
    const std::string avail = megabytes(d3d.getAvailableTextureMem());
    // The first column sits at x = 10 and steps down by 20 from y = 0, with no line at y = 60. The
    // second column starts at x = 240, y = 100. "UsedTexMem" is element 16.
    const std::vector<DebugOverlayLine> expected{
        {10, 0, "x = 0.100000001"},
        {10, 20, "y = 320"},
        {10, 40, "fps = " + std::to_string(frameCounter.getFps())},
        {10, 80, "Bullets = 2"},
        {10, 100, "Sprites = 0"},
        {10, 120, "Sound = 0 Track =0"},
        {10, 140, "ExecBullet    0"},
        {10, 160, "Collision     0"},
        {10, 180, "SoundDecode   0"},
        {10, 200, "Render        0"},
        {10, 220, " RenderMesh1  0"},
        {10, 240, " RenderMesh2  0"},
        {10, 260, " RenderMesh3  0"},
        {10, 280, " RenderSprite 0"},
        {10, 300, "Present       0"},
        {10, 320, "Frame         0"},
        {10, 340, "UsedTexMem    " + used},
        {10, 360, "AvailTexMem   " + avail},
        {10, 380, "Texture       0"},
        {10, 400, "Mesh          2"},
        {10, 420, "Selectable    0"},
        {10, 440, "Particle    3"},
        {240, 100, "calcMesh   0"},
        {240, 120, "drawMesh1  0"},
        {240, 140, "drawMesh2  0"},
    };
    const std::vector<DebugOverlayLine> lines = debugOverlayLines();
    // Asserted rather than expected, so the loop below never indexes past the shorter vector.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].x, expected[i].x) << i;
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }

    // Drawn through the font, one text per line, in red.
    ASSERT_EQ(d3d.createFont(), S_OK);
    device().beginScene();
    gfx.clearCalls();
    drawDebugOverlay();
    device().endScene();
    EXPECT_FALSE(gfx.draws().empty());
}

TEST_F(DebugOverlayTest, OnlyWithAPlayerAndTheSwitchOn) {
    D3DObject& d3d = created();
    ASSERT_EQ(d3d.createFont(), S_OK);
    struct Case {
        bool player;
        std::uint32_t display;
        bool drawn;
    } cases[] = {{false, 1, false}, {true, 0, false}, {true, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player << " " << c.display);
        // Clears the previous case's player so that only this case's flag decides.
        bullets.setPlayer(nullptr);
        if (c.player) player();
        g_systemInfo->setDebugDisplay(c.display);
        EXPECT_EQ(debugOverlayLines().empty(), !c.drawn);
        device().beginScene();
        gfx.clearCalls();
        drawDebugOverlay();
        device().endScene();
        EXPECT_EQ(gfx.draws().empty(), !c.drawn);
    }
}

// A device that reports more free texture memory than when it was made
// shows a negative use, not a wrapped one.
TEST_F(DebugOverlayTest, TextureMemoryUseBelowZeroStaysNegative) {
    D3DObject& d3d = created(1280, 960);
    player();
    D3DPRESENT_PARAMETERS smaller = device().presentParameters();
    smaller.BackBufferWidth = 640;
    smaller.BackBufferHeight = 480;
    // Shrinking the 1280 x 960 back buffer to 640 x 480 frees device memory, so more is available
    // than at creation and the used amount goes below zero.
    ASSERT_EQ(device().reset(&smaller), D3D_OK);
    const std::int64_t used = d3d.getTextureMemoryUsed();
    // Below -1048576, so megabytes(used) is at most "-1" and keeps its minus sign instead of
    // truncating to "0".
    EXPECT_LT(used, -1048576);
    const std::vector<DebugOverlayLine> lines = debugOverlayLines();
    ASSERT_GT(lines.size(), 16u);
    EXPECT_EQ(lines[16].text, "UsedTexMem    " + megabytes(used));
    EXPECT_EQ(lines[16].text.find("UsedTexMem    -"), 0u);
}
