// Render targets on the recording device: the effect and full-frame
// textures with their display sprites, the sizes the device and the back
// buffer ask for, replacement, release and restore, and the failure lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/FilledPool.h"
#include "graphics/Sprite.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "graphics/TextureTestSupport.h"

namespace {
using Lines = std::vector<std::string>;

// Builds a device at a chosen back-buffer size with the back-buffer target 0 already made. It
// counts default-pool objects from that point on, so each check sees only what the targets under
// test create or release.
class RenderTargetTest : public GfxTest {
protected:
    ~RenderTargetTest() override { destroy(); }
    using GfxTest::device;
    // Each call re-creates the device. The loops below call it once per case and reset the sprite
    // managers between calls. Emplacing the optional drops the previous texture-manager global
    // before installing a new one. The baseline is read after target 0 exists, so target 0's
    // surfaces never count.
    D3DObject& withTargets(std::uint32_t width, std::uint32_t height) {
        D3DObject& d3d = created(width, height);
        texturesGlobal.emplace(g_textureManager, &textures);
        sprites.make();
        EXPECT_EQ(d3d.createRenderTarget(0, 0, 0, RenderTarget::kModeBackBuffer), S_OK);
        baseline = gfx.liveResources(D3DPOOL_DEFAULT);
        return d3d;
    }
    // rfind from position 0 is a prefix test: only log lines that begin with the render manager's
    // source tag are kept, in log order.
    Lines failureLines() const {
        Lines out;
        for (const std::string& line : log.logLines())
            if (line.rfind(".\\Src\\RenderManager:", 0) == 0) out.push_back(line);
        return out;
    }
    // Default-pool objects made since the targets' device was set up.
    std::uint32_t liveDefault() const { return gfx.liveResources(D3DPOOL_DEFAULT) - baseline; }

    FilledPool<SpriteAllocator> spriteBlocks;
    TextureManager textures;
    std::optional<ScopedGlobal<TextureManager*>> texturesGlobal;
    GlobalObject<SpriteManagerManager> sprites{g_spriteManagerManager};
    std::uint32_t baseline = 0;
};

// A null surface gives a zeroed description, so a missing surface fails the size checks as a width
// of 0 instead of crashing.
D3DSURFACE_DESC descOf(GfxSurface* surface) {
    D3DSURFACE_DESC desc{};
    if (surface) surface->getDesc(&desc);
    return desc;
}
}  // namespace

TEST_F(RenderTargetTest, EffectAndFullTargetsWithTheirDisplaySprites) {
    D3DObject& d3d = withTargets(640, 480);
    gfx.clearCalls();
    ASSERT_EQ(d3d.createRenderTarget(1, 512, 512, RenderTarget::kModeEffect), S_OK);
    ASSERT_EQ(d3d.createRenderTarget(2, 1024, 1024, RenderTarget::kModeFull), S_OK);
    const Lines created = gfx.callsOf("CreateTexture");
    ASSERT_EQ(created.size(), 2u);
    // 0x1 in the arguments is D3DUSAGE_RENDERTARGET, so both textures are made as render targets.
    EXPECT_NE(created[0].find("512, 512, 1, 0x1"), std::string::npos) << created[0];
    EXPECT_NE(created[1].find("1024, 1024, 1, 0x1"), std::string::npos) << created[1];
    EXPECT_EQ(gfx.callsOf("CreateDepthStencilSurface").size(), 2u);
    // Texture, its level and depth surface of each.
    EXPECT_EQ(liveDefault(), 6u);

    RenderTarget* effect = d3d.getRenderTarget(1);
    Sprite* sprite = effect->getSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(descOf(effect->colourSurface()).Usage & D3DUSAGE_RENDERTARGET, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(descOf(effect->depthSurface()).Width, 512u);
    // The play field's 140..500 of the 640 virtual width is shown from a 512-texel texture. U0 is
    // 140 / 512 = 0.2734375, Du is 360 / 512 = 0.703125, and Dv is 480 / 512 = 0.9375.
    EXPECT_FLOAT_EQ(sprite->getX(), 140.0f);
    EXPECT_FLOAT_EQ(sprite->getY(), 0.0f);
    EXPECT_FLOAT_EQ(sprite->getWidth(), 360.0f);
    EXPECT_FLOAT_EQ(sprite->getHeight(), 480.0f);
    EXPECT_FLOAT_EQ(sprite->getU0(), 0.2734375f);
    EXPECT_FLOAT_EQ(sprite->getDu(), 0.703125f);
    EXPECT_FLOAT_EQ(sprite->getDv(), 0.9375f);
    EXPECT_EQ(sprite->getBlend(), 2);
    EXPECT_EQ(sprite->getLayer(), 0);
    EXPECT_EQ(sprite->getTargetFlag(), 1);
    EXPECT_EQ(effect->getTexture()->getName(), internName("RenderTarget_Effect"));
    EXPECT_FLOAT_EQ(effect->getSpriteManager()->getTextureWidth(), 512.0f);

    RenderTarget* full = d3d.getRenderTarget(2);
    Sprite* fullSprite = full->getSprite();
    ASSERT_NE(fullSprite, nullptr);
    EXPECT_FLOAT_EQ(fullSprite->getX(), 70.0f);
    EXPECT_FLOAT_EQ(fullSprite->getWidth(), 1024.0f);
    EXPECT_FLOAT_EQ(fullSprite->getDu(), 1.236f);
    EXPECT_FLOAT_EQ(fullSprite->getDv(), 1.0f);
    EXPECT_EQ(fullSprite->getBlend(), 6);
    EXPECT_EQ(fullSprite->getTargetFlag(), 2);
    // Only the full target's manager is missing from the name cache on first setup. The effect
    // target never logs "Not Found".
    EXPECT_EQ(log.logLines().back(), "RenderTarget::setup() RenderTarget_Full Not Found");
    EXPECT_TRUE(log.logContains("RenderTarget::setup() SURFACE_FULL"));
    EXPECT_FALSE(log.logContains("RenderTarget_Effect Not Found"));

    // Neither manager is in the sprite managers' table (only the target's
    // own draw shows it), both are in their name cache.
    EXPECT_EQ(sprites->findById(effect->getSpriteManager()->getId()), nullptr);
    EXPECT_EQ(sprites->findById(full->getSpriteManager()->getId()), nullptr);
    EXPECT_EQ(sprites->findCachedByName("RenderTarget_Full"), full->getSpriteManager());

    // Active flag and full view reach the display sprite.
    d3d.setRenderTargetActive(1, 0);
    EXPECT_EQ(sprite->isActive(), 0);
    // Full view widens the sprite to the whole 640 screen starting at texel 0. Dv stays at 480 /
    // 512 because the height does not change.
    effect->setFullView(1);
    EXPECT_FLOAT_EQ(sprite->getX(), 0.0f);
    EXPECT_FLOAT_EQ(sprite->getWidth(), 640.0f);
    EXPECT_FLOAT_EQ(sprite->getU0(), 0.0f);
    EXPECT_FLOAT_EQ(sprite->getDu(), 1.0f);
    EXPECT_FLOAT_EQ(sprite->getDv(), 0.9375f);
    effect->setFullView(0);
    EXPECT_FLOAT_EQ(sprite->getX(), 140.0f);
    EXPECT_FLOAT_EQ(sprite->getU0(), 0.2734375f);

    // Release lets every default-pool object go; restore brings them back
    // with the cached managers (no second "Not Found").
    const std::size_t notFound = log.logLines().size();
    EXPECT_EQ(d3d.releaseRenderTargets(), S_OK);
    EXPECT_EQ(liveDefault(), 0u);
    EXPECT_EQ(d3d.restoreRenderTargets(), S_OK);
    EXPECT_EQ(liveDefault(), 6u);
    Lines after = log.logLines();
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(notFound));
    EXPECT_EQ(after, (Lines{"RenderTarget::setup() SURFACE_FULL"}));
    EXPECT_EQ(full->getSpriteManager(), sprites->findCachedByName("RenderTarget_Full"));
    ASSERT_NE(full->getSprite(), nullptr);
    EXPECT_EQ(full->getSprite()->getTargetFlag(), 2);
    // Inactive before the reset, inactive after it.
    EXPECT_EQ(effect->getSprite()->isActive(), 0);
    // A setup over a live one lets the old objects go first.
    ASSERT_EQ(full->setup(), S_OK);
    // Still 6, not 9: the old full target's three objects were freed before the new ones were
    // made. The texture manager still holds just the two target textures.
    EXPECT_EQ(liveDefault(), 6u);
    EXPECT_EQ(textures.size(), 2u);
}

TEST_F(RenderTargetTest, SizesModesReplacementAndAbsentTargets) {
    struct Case {
        std::uint32_t backWidth, backHeight, mode, width, height;
        bool squareOnly;
        // The expected mode, width and height after the device caps and back-buffer size have been
        // applied.
        std::uint32_t madeMode, madeWidth, madeHeight;
    } cases[] = {
        {640, 480, 0, 512, 256, true, 0, 512, 512},       // square textures only
        {640, 480, 2, 512, 256, true, 2, 1024, 1024},     // never below 1024
        {640, 480, 5, 256, 128, false, 0, 256, 128},      // any other mode is mode 0
        {1280, 960, 2, 1024, 1024, false, 2, 2048, 1024}, // holds the whole back buffer
        {1280, 960, 2, 1024, 1024, true, 2, 2048, 2048},
        {1280, 960, 0, 512, 512, false, 0, 512, 512},
    };
    // The unmodified survey is restored at the start of each case, so the square-only cap never
    // carries over from an earlier case.
    const AdapterSurvey standard = gfx.survey;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.backWidth << " mode " << c.mode << " square " << c.squareOnly);
        gfx.survey = standard;
        if (c.squareOnly) gfx.survey.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
        D3DObject& d3d = withTargets(c.backWidth, c.backHeight);
        ASSERT_EQ(d3d.createRenderTarget(1, c.width, c.height, c.mode), S_OK);
        RenderTarget* target = d3d.getRenderTarget(1);
        EXPECT_EQ(target->getMode(), c.madeMode);
        EXPECT_EQ(descOf(target->colourSurface()).Width, c.madeWidth);
        EXPECT_EQ(descOf(target->colourSurface()).Height, c.madeHeight);
        ASSERT_NE(target->getSprite(), nullptr);
        // At a back buffer of 1280 the scale is 2, so a mode-0 sprite sits at X 280 and is 720
        // wide. For mode 2 only X scales, giving 140, while the width stays the texture's own, for
        // example 2048.
        if (c.madeMode == 0) {
            // Virtual 140 and 360 x 480 on the device.
            const float scale = c.backWidth / 640.0f;
            EXPECT_FLOAT_EQ(target->getSprite()->getX(), 140.0f * scale);
            EXPECT_FLOAT_EQ(target->getSprite()->getWidth(), 360.0f * scale);
        } else {
            EXPECT_FLOAT_EQ(target->getSprite()->getX(), 70.0f * (c.backWidth / 640.0f));
            EXPECT_FLOAT_EQ(target->getSprite()->getWidth(), float(c.madeWidth));
        }
        // Sprite managers are dropped before the next case builds a new device.
        sprites.reset();
    }

    D3DObject& d3d = withTargets(640, 480);
    ASSERT_EQ(d3d.createRenderTarget(1, 512, 512, 0), S_OK);
    EXPECT_EQ(liveDefault(), 3u);
    // Replacing: the old target's surfaces go first.
    ASSERT_EQ(d3d.createRenderTarget(1, 256, 256, 0), S_OK);
    // Remains 3 because the 512 target's texture, level and depth surface were freed before the
    // 256 ones were made.
    EXPECT_EQ(liveDefault(), 3u);
    EXPECT_EQ(descOf(d3d.getRenderTarget(1)->colourSurface()).Width, 256u);

    // setFullView on the back-buffer target only keeps the flag.
    d3d.getRenderTarget(0)->setFullView(1);
    EXPECT_EQ(d3d.getRenderTarget(0)->getFullView(), 1u);
    // The back-buffer target has no display sprite, so setting full view there changes only the
    // flag.
    EXPECT_EQ(d3d.getRenderTarget(0)->getSprite(), nullptr);

    // An absent index: E_FAIL, no device call, no line, target unchanged.
    d3d.selectRenderTarget(0);
    // The device's current render target, held so that after the failed calls it can be shown to
    // be the same surface.
    GfxRef<GfxSurface> before;
    device().getRenderTarget(0, before.put());
    gfx.clearCalls();
    EXPECT_EQ(d3d.selectRenderTarget(3), E_FAIL);
    EXPECT_EQ(d3d.drawRenderTarget(3), E_FAIL);
    EXPECT_EQ(d3d.setRenderTargetActive(3, 1), E_FAIL);
    EXPECT_TRUE(calls().empty());
    GfxRef<GfxSurface> now;
    device().getRenderTarget(0, now.put());
    EXPECT_EQ(now.get(), before.get());
    EXPECT_TRUE(failureLines().empty());
}

// Each case fails one device call once and expects exactly one new failure line, naming the place
// where that call is made.
TEST_F(RenderTargetTest, FailingDeviceCallsAreLoggedWithTheirLines) {
    struct Case {
        const char* method;
        std::uint32_t mode;
        const char* line;
    } cases[] = {
        {"GetRenderTarget", 1, ".\\Src\\RenderManager:158  FAILED"},
        {"GetDepthStencilSurface", 1, ".\\Src\\RenderManager:162  FAILED"},
        {"CreateTexture", 2, ".\\Src\\RenderManager:173  FAILED"},
        {"GetSurfaceLevel", 2, ".\\Src\\RenderManager:177  FAILED"},
        {"CreateDepthStencilSurface", 2, ".\\Src\\RenderManager:183  FAILED"},
        {"CreateTexture", 0, ".\\Src\\RenderManager:227  FAILED"},
        {"GetSurfaceLevel", 0, ".\\Src\\RenderManager:231  FAILED"},
        {"CreateDepthStencilSurface", 0, ".\\Src\\RenderManager:237  FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " mode " << c.mode);
        D3DObject& d3d = withTargets(640, 480);
        const std::size_t before = failureLines().size();
        gfx.faults.failNext(c.method, D3DERR_OUTOFVIDEOMEMORY);
        const HRESULT result = d3d.createRenderTarget(1, 512, 512, c.mode);
        Lines lines = failureLines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.line);
        // For mode 1 only the logged line is checked. Modes 0 and 2 must return the device error,
        // keep no target at index 1 and leave no default-pool object alive.
        if (c.mode != 1) {
            // A failed texture target is not kept, and leaves nothing behind.
            EXPECT_EQ(result, D3DERR_OUTOFVIDEOMEMORY);
            EXPECT_EQ(d3d.getRenderTarget(1), nullptr);
            EXPECT_EQ(liveDefault(), 0u);
        }
        sprites.reset();
    }
    // The failure's HRESULT is also written to the log by name.
    EXPECT_TRUE(log.logContains("D3DERR_OUTOFVIDEOMEMORY"));

    D3DObject& d3d = withTargets(640, 480);
    ASSERT_EQ(d3d.createRenderTarget(1, 512, 512, 0), S_OK);
    // A failed surface or depth switch returns the device's error and logs its own line.
    for (const auto& [method, line] : {std::pair{"SetRenderTarget", ".\\Src\\RenderManager:400  FAILED"},
                                       std::pair{"SetDepthStencilSurface", ".\\Src\\RenderManager:403  FAILED"}}) {
        gfx.faults.failNext(method, D3DERR_INVALIDCALL);
        EXPECT_EQ(d3d.selectRenderTarget(1), D3DERR_INVALIDCALL);
        EXPECT_EQ(failureLines().back(), line);
    }

    // A target whose surfaces are gone (a setup after a reset failed)
    // answers E_FAIL quietly, every frame.
    const std::size_t before = log.logLines().size();
    d3d.releaseRenderTargets();
    gfx.faults.failNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    d3d.restoreRenderTargets();
    EXPECT_EQ(log.logLines().size(), before + 2);  // the failure and its HRESULT
    gfx.clearCalls();
    // Three frames' worth of selects, each refused before any device call.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(d3d.selectRenderTarget(1), E_FAIL);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(log.logLines().size(), before + 2);
    // The next successful restore brings it back.
    d3d.releaseRenderTargets();
    d3d.restoreRenderTargets();
    EXPECT_EQ(d3d.selectRenderTarget(1), S_OK);
}
