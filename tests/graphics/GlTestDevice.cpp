/*
 * Drives the OpenGL backend for pixel tests. SetUp opens the window, the adapter and a 640 x 480
 * device; the helpers draw quads, fill textures and set stage 0, and readTarget and pixel read the
 * render target back so results can be compared with channelDistance. A test may call createDevice
 * again, which replaces the device and the width and height that readTarget uses. TearDown checks
 * that OpenGL reported no error, then releases the device before the adapter.
 */
#include "graphics/GlTestDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/FrameCapture.h"
#include "platform/gfx/GlContext.h"

void GlTestDevice::SetUp() {
    // A failing ASSERT here ends SetUp, and with it the test, before any adapter or device exists.
    ASSERT_TRUE(window.create("gfx test", 0, 0, 640, 480, nullptr)) << "no SDL window";
    adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(D3D_SDK_VERSION));
    ASSERT_TRUE(adapter) << "no OpenGL 3.3 adapter: " << openGlAdapterError();
    createDevice(640, 480);
}

void GlTestDevice::TearDown() {
    // Every call the device made was one OpenGL accepts.
    if (device) {
        // glGetError is checked only when a device exists, since SetUp may have stopped before
        // making one.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    device.reset();
    adapter.reset();
}

void GlTestDevice::createDevice(std::uint32_t w, std::uint32_t h, D3DFORMAT format) {
    // The old device is released before the new one is made on the same window.
    device.reset();
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // If creation fails, the ASSERT returns early and width and height keep their earlier values.
    ASSERT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, device.put()),
              D3D_OK)
        << openGlAdapterError();
    width = w;
    height = h;
    // The states every probe starts from: 2-D drawing, no depth, no light.
    device->setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->setRenderState(D3DRS_LIGHTING, 0);
    device->setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->setFVF(0x144);
    // Clearing to opaque black with depth 1 gives every probe a known starting target.
    device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

std::vector<std::uint32_t> GlTestDevice::readTarget() {
    FramePicture picture;
    if (captureFrame(device.get(), picture) != D3D_OK) {
        ADD_FAILURE() << "the render target cannot be read back";
        // On failure this returns a zero-filled vector of width * height pixels, so callers that
        // index it stay in range.
        return std::vector<std::uint32_t>(std::size_t(width) * height);
    }
    return std::move(picture.argb);
}

std::uint32_t GlTestDevice::pixel(int x, int y) {
    std::vector<std::uint32_t> pixels = readTarget();
    GfxRef<GfxSurface> target;
    device->getRenderTarget(0, target.put());
    D3DSURFACE_DESC desc;
    target->getDesc(&desc);
    // The row length comes from the render target's own width, and at() throws for a coordinate
    // outside the pixels read; every call reads back the whole target.
    return pixels.at(std::size_t(y) * desc.Width + std::size_t(x));
}

void GlTestDevice::drawQuad(float x, float y, float w, float h, std::uint32_t colour, float u0, float v0, float u1,
                            float v1) {
    // As a triangle strip the corners run top left, top right, bottom left, bottom right, which
    // makes two triangles covering the quad.
    const SpriteVertex quad[4] = {
        {x - 0.5f, y - 0.5f, 0, 1, colour, u0, v0},
        {x + w - 0.5f, y - 0.5f, 0, 1, colour, u1, v0},
        {x - 0.5f, y + h - 0.5f, 0, 1, colour, u0, v1},
        {x + w - 0.5f, y + h - 0.5f, 0, 1, colour, u1, v1},
    };
    device->setFVF(0x144);
    // Each quad is drawn in a scene of its own, begun and ended here.
    ASSERT_EQ(device->beginScene(), D3D_OK);
    EXPECT_EQ(device->drawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpriteVertex)), D3D_OK);
    ASSERT_EQ(device->endScene(), D3D_OK);
}

GfxRef<GfxTexture> GlTestDevice::makeTexture(std::uint32_t w, std::uint32_t h,
                                             const std::vector<std::uint32_t>& texels) {
    GfxRef<GfxTexture> texture;
    EXPECT_EQ(device->createTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->lockRect(0, &locked, nullptr, 0), D3D_OK);
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + std::size_t(y) * locked.Pitch, &texels[y * w], w * 4);
    EXPECT_EQ(texture->unlockRect(0), D3D_OK);
    return texture;
}

void GlTestDevice::stage(std::uint32_t colorOp, std::uint32_t colorArg1, std::uint32_t colorArg2,
                         std::uint32_t alphaOp, std::uint32_t alphaArg1, std::uint32_t alphaArg2) {
    // Only stage 0 is set; the other stages keep whatever state they had.
    device->setTextureStageState(0, D3DTSS_COLOROP, colorOp);
    device->setTextureStageState(0, D3DTSS_COLORARG1, colorArg1);
    device->setTextureStageState(0, D3DTSS_COLORARG2, colorArg2);
    device->setTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    device->setTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
    device->setTextureStageState(0, D3DTSS_ALPHAARG2, alphaArg2);
}

// For example, 0xFF102030 and 0xFF122A30 differ by 0, 2, 10 and 0 in a, r, g and b, which gives
// 10; identical colours give 0.
int channelDistance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}
