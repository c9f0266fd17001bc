// The warm-up of a list of draw states: every key drawn with exactly its
// states (on the recording device, which keeps the key of each draw), and
// on the OpenGL device, the picture and every state left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graphics/GlTestDevice.h"
#include "platform/Window.h"
#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/DrawStateWarmup.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/RecordingDevice.h"
#include "support/TestSupport.h"
#include "support/WindowedParameters.h"

namespace {

// Lines of every call and primitive, clears of each kind, texture classes,
// depth formats and lights, and a target format other than the back buffer's.
const char* const kLines[] = {
    "clear 1 whole target=21 depth=0",
    "clear 3 part target=21 depth=80",
    "clear 7 part target=22 depth=75",
    "user 1 fvf=44 target=21 depth=80 texture=none light=0/0/0/0",
    "user 2 fvf=44 target=21 depth=80 texture=none light=0/0/0/0 r1b=1",
    "user 3 fvf=144 target=21 depth=0 texture=21/0100 light=0/0/0/0",
    "buffer 4 fvf=144 target=21 depth=80 texture=21/1110 light=0/0/0/0 r14=2 r1b=1",
    "buffer 5 fvf=102 target=22 depth=80 texture=21/0111 light=0/0/0/0 r89=0 s7=2",
    "index16 6 fvf=112 target=21 depth=80 texture=21/0001 light=1/1/3/1 r7=1 r1c=1 r8c=3",
    "index32 4 fvf=152 target=21 depth=75 texture=26/0110 light=1/0/3/0 r34=1 r35=8 r36=1",
    "index16 4 fvf=112 target=21 depth=80 texture=none light=1/1/3/1 r7=1 r8c=3 s5=3 s6=3 sa=4",
};

std::vector<DrawStateKey> listedKeys() {
    std::string text;
    for (const char* line : kLines) text += std::string(line) + "\n";
    std::vector<std::string> errors;
    std::vector<DrawStateKey> keys = parseDrawStateList(text, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(keys.size(), std::size(kLines));
    return keys;
}

}  // namespace

// On a fresh recording device that keeps the key of every draw and clear,
// the warm-up's draws meet exactly the keys it was given; a key of a format
// the device cannot make is refused and counted.
TEST(DrawStateWarmup, DrawsEveryKeyWithExactlyItsStates) {
    RecordingBackend backend;
    backend.keepDrawStates = true;
    TestWindow window;
    GfxRef<GfxAdapter> adapter;
    GfxRef<GfxDevice> device;
    ASSERT_EQ(createWindowedDevice(window, adapter, device), D3D_OK);
    ASSERT_EQ(device->beginScene(), D3D_OK);

    std::vector<DrawStateKey> keys = listedKeys();
    DrawStateKey unmakeable;
    std::string error;
    ASSERT_TRUE(DrawStateKey::parse("user 4 fvf=44 target=28 depth=0 texture=none light=0/0/0/0", unmakeable, error))
        << error;
    keys.push_back(unmakeable);
    DrawStateWarmup warmup(*device.get());
    EXPECT_EQ(warmup.run(keys), 1u);
    keys.pop_back();
    EXPECT_EQ(backend.drawStates(), std::set<DrawStateKey>(keys.begin(), keys.end()));
}

// The recording device makes no drawing code: its warm-up is a logged call.
TEST(DrawStateWarmup, TheRecordingDeviceLogsItsWarmUp) {
    RecordingWindowedDevice recording;
    ASSERT_EQ(recording.made, D3D_OK);
    EXPECT_EQ(recording.device->warmUp(listedKeys()), 0u);
    EXPECT_EQ(recording.backend.callTexts(), std::vector<std::string>{"WarmUp(" + std::to_string(std::size(kLines)) + ")"});
}

namespace {

class GlDrawStateWarmup : public GlTestDevice {
protected:
    // Everything the getters answer, in text.
    std::string states() {
        std::string text;
        for (std::uint32_t s = 0; s < kRenderStateCount; ++s) {
            std::uint32_t value = 0;
            device->getRenderState(D3DRENDERSTATETYPE(s), &value);
            text += std::to_string(value) + ",";
        }
        for (std::uint32_t stage = 0; stage < 2; ++stage)
            for (std::uint32_t s = 0; s < kTextureStageStateCount; ++s) {
                std::uint32_t value = 0;
                device->getTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(s), &value);
                text += std::to_string(value) + ",";
            }
        for (std::uint32_t s = 0; s < kSamplerStateCount; ++s) {
            std::uint32_t value = 0;
            device->getSamplerState(0, D3DSAMPLERSTATETYPE(s), &value);
            text += std::to_string(value) + ",";
        }
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
            D3DMATRIX m;
            device->getTransform(t, &m);
            for (float f : m.m[0]) text += std::to_string(f) + ",";
            for (float f : m.m[3]) text += std::to_string(f) + ",";
        }
        D3DLIGHT9 light;
        std::int32_t enabled = -1;
        const HRESULT set = device->getLight(0, &light);
        device->getLightEnable(0, &enabled);
        text += std::to_string(set) + "," + std::to_string(enabled) + ",";
        if (set == D3D_OK) text += std::to_string(light.Type) + "," + std::to_string(light.Direction.y) + ",";
        D3DVIEWPORT9 v;
        device->getViewport(&v);
        text += std::to_string(v.X) + "," + std::to_string(v.Y) + "," + std::to_string(v.Width) + "," +
                std::to_string(v.Height) + ",";
        std::uint32_t fvf = 0;
        device->getFVF(&fvf);
        text += std::to_string(fvf);
        return text;
    }
};

}  // namespace

// Between two frames' draws, inside a scene and outside one, the warm-up
// changes nothing the engine can see: not a pixel of the back buffer, not a
// state, not the target, the depth surface or the light; the next draw
// draws as it would have.
TEST_F(GlDrawStateWarmup, LeavesThePictureAndEveryStateAsTheyWere) {
    std::vector<std::uint32_t> texels(16);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | std::uint32_t(i * 0x0F0B07);
    GfxRef<GfxTexture> texture = makeTexture(4, 4, texels);
    ASSERT_EQ(device->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), D3D_OK);
    device->setTexture(0, texture.get());
    stage(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->setRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->setRenderState(D3DRS_TEXTUREFACTOR, 0x80402010);
    device->setSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DLIGHT9 light = DeviceState::defaultLight();
    light.Direction = {0.0f, -1.0f, 0.0f};
    device->setLight(0, &light);
    D3DMATRIX world = identityMatrix();
    world._41 = 3.0f;
    device->setTransform(D3DTS_WORLD, &world);
    const D3DVIEWPORT9 field{32, 16, 384, 448, 0.0f, 1.0f};
    device->setViewport(&field);
    drawQuad(40, 40, 64, 32, 0xC0FFFFFF);
    GfxRef<GfxSurface> target, depth;
    ASSERT_EQ(device->getRenderTarget(0, target.put()), D3D_OK);
    ASSERT_EQ(device->getDepthStencilSurface(depth.put()), D3D_OK);
    const std::vector<std::uint32_t> before = readTarget();
    const std::string statesBefore = states();

    std::vector<DrawStateKey> keys = listedKeys();
    std::vector<std::string> errors;
    const std::vector<DrawStateKey> game =
        parseDrawStateList(readWholeFile(std::filesystem::path(VORLY_FIXTURES) / "../../game/drawstates.txt"), errors);
    EXPECT_TRUE(errors.empty());
    keys.insert(keys.end(), game.begin(), game.end());
    EXPECT_EQ(device->warmUp(keys), 0u);
    ASSERT_EQ(device->beginScene(), D3D_OK);
    EXPECT_EQ(device->warmUp(keys), 0u);
    EXPECT_EQ(device->endScene(), D3D_OK) << "the scene is still open";

    EXPECT_EQ(readTarget(), before);
    EXPECT_EQ(states(), statesBefore);
    GfxRef<GfxSurface> targetAfter, depthAfter;
    ASSERT_EQ(device->getRenderTarget(0, targetAfter.put()), D3D_OK);
    ASSERT_EQ(device->getDepthStencilSurface(depthAfter.put()), D3D_OK);
    EXPECT_EQ(targetAfter.get(), target.get());
    EXPECT_EQ(depthAfter.get(), depth.get());

    // The same quad again over the first blends as it would have.
    drawQuad(40, 40, 64, 32, 0xC0FFFFFF);
    const std::vector<std::uint32_t> twice = readTarget();
    ASSERT_EQ(device->clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), D3D_OK);
    drawQuad(40, 40, 64, 32, 0xC0FFFFFF);
    drawQuad(40, 40, 64, 32, 0xC0FFFFFF);
    EXPECT_EQ(readTarget(), twice);
    EXPECT_NE(twice, before);
}
