// The recording backend: its synthetic survey, device creation against it,
// the call log, the state it keeps, CPU-memory resources and injected faults.
#include <gtest/gtest.h>

#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/RecordingDevice.h"
#include "platform/Window.h"
#include "graphics/DeviceChecks.h"
#include "support/WindowedParameters.h"

namespace {

class GfxRecordingDevice : public ::testing::Test {
protected:
    // Any ASSERT failing here ends SetUp before clearCalls runs, and gtest then skips the test
    // body. Clearing the log last drops the calls made while creating the device, so callTexts and
    // callsOf count only the test's own calls.
    void SetUp() override {
        adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(D3D_SDK_VERSION));
        ASSERT_TRUE(adapter);
        ASSERT_EQ(createWindowedDevice(*adapter.get(), window, device), D3D_OK);
        backend.clearCalls();
    }

    // Members are built in declaration order and destroyed in reverse, so the backend exists
    // before the adapter is created and outlives the device and adapter it reports.
    RecordingBackend backend;
    TestWindow window;
    GfxRef<GfxAdapter> adapter;
    GfxRef<GfxDevice> device;
};

}  // namespace

TEST(GfxRecordingSurvey, AnswersFromTheStandardSurvey) {
    RecordingBackend backend;
    // The adapter that create returns is the one the backend then reports, so creation goes
    // through the backend alive in this scope.
    auto adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(31));
    ASSERT_TRUE(adapter);
    EXPECT_EQ(backend.adapter(), adapter.get());

    D3DCAPS9 caps;
    // The HAL device type answers from the survey's caps; the REF type is reported as not
    // available.
    ASSERT_EQ(adapter->getDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX);
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0200u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0200u);
    EXPECT_EQ(adapter->getDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    // Six sizes at 60 Hz for each display format; none for back-buffer-only formats.
    ASSERT_EQ(adapter->getAdapterModeCount(0, D3DFMT_X8R8G8B8), 6u);
    // Mode counts cover display formats only: X8R8G8B8 has six sizes, while A8R8G8B8, a
    // back-buffer format, has none.
    EXPECT_EQ(adapter->getAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE mode;
    // Modes are indexed from 0, so index 4 is the fifth size, 1280 x 960 at 60 Hz, and index 6 is
    // one past the six and is refused.
    ASSERT_EQ(adapter->enumAdapterModes(0, D3DFMT_R5G6B5, 4, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Height, 960u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    EXPECT_EQ(adapter->enumAdapterModes(0, D3DFMT_R5G6B5, 6, &mode), D3DERR_INVALIDCALL);

    // Each case asks whether a format can serve as the given resource with the given usage on an
    // X8R8G8B8 display; formatName labels the case that fails.
    struct FormatCase {
        std::uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adapter->checkDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.expected)
            << formatName(c.format);
    // The arguments are display format, back-buffer format and windowed flag: a 16-bit windowed
    // pair is accepted, while a 32-bit back buffer on an R5G6B5 display in full screen is refused.
    EXPECT_EQ(adapter->checkDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, 1), D3D_OK);
    EXPECT_EQ(adapter->checkDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 0), D3DERR_NOTAVAILABLE);
    // Quality starts at 7 so the test can tell that a refused multisample query writes 0 instead
    // of leaving the value untouched.
    std::uint32_t quality = 7;
    EXPECT_EQ(adapter->checkDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, D3DMULTISAMPLE_NONMASKABLE,
                                                  &quality),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(quality, 0u);
}

TEST(GfxRecordingSurvey, RefusedAdapterAndInjectedCreationFailures) {
    RecordingBackend backend;
    // With refuseAdapter set, create yields null; the flag is cleared before the next create so
    // that one succeeds.
    backend.refuseAdapter = true;
    EXPECT_EQ(GfxAdapter::create(31), nullptr);
    backend.refuseAdapter = false;

    auto adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(31));
    TestWindow window;
    D3DPRESENT_PARAMETERS p = windowedParameters();
    GfxRef<GfxDevice> device;
    // failNext arms a single failure of the named call: the first createDevice returns the
    // injected code and leaves device empty, and the retry that follows succeeds.
    backend.faults.failNext("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x42, &p, device.put()), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(device);
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x42, &p, device.put()), D3D_OK);
    // The backend reports the device it made; dropping the caller's only reference clears it, so
    // the backend keeps no device past its last reference.
    EXPECT_EQ(backend.device(), device.get());
    device.reset();
    EXPECT_EQ(backend.device(), nullptr);
}

TEST_F(GfxRecordingDevice, LogsCallsWithTheirArguments) {
    // Each call is logged in order, with state names spelled out and values as numbers:
    // D3DBLEND_INVSRCALPHA logs as 6, D3DTOP_MODULATE as 4, D3DTEXF_LINEAR as 2, and the FVF in
    // hex.
    device->setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->setTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->setSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->setFVF(0x144);
    EXPECT_EQ(backend.callTexts(), (std::vector<std::string>{
                                       "SetRenderState(D3DRS_DESTBLEND, 6)",
                                       "SetTextureStageState(0, D3DTSS_COLOROP, 4)",
                                       "SetSamplerState(0, D3DSAMP_MAGFILTER, 2)",
                                       "SetFVF(0x144)",
                                   }));
    std::uint32_t value = 0;
    // The getter answers from the value the setter stored, 6 from the first call above.
    device->getRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, 6u);
}

TEST_F(GfxRecordingDevice, ClearFillsTheTargetInsideTheViewport) {
    // Viewport X 10, Y 20, width 100, height 50 covers columns 10..109 and rows 20..69.
    D3DVIEWPORT9 viewport{10, 20, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(device->setViewport(&viewport), D3D_OK);
    D3DRECT rect{0, 0, 640, 30};
    // The rect covers rows 0..29, so the clear fills only its overlap with the viewport, columns
    // 10..109 by rows 20..29. The six probes check two inside corners and one pixel past each
    // edge.
    ASSERT_EQ(device->clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00112233, 1.0f, 0), D3D_OK);
    GfxRef<GfxSurface> target;
    ASSERT_EQ(device->getRenderTarget(0, target.put()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(target->lockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are Pitch bytes apart, which need not equal width times four, so the lambda steps rows
    // in bytes and then indexes 32-bit pixels.
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                      y * locked.Pitch)[x];
    };
    EXPECT_EQ(pixel(10, 20), 0x00112233u);
    EXPECT_EQ(pixel(109, 29), 0x00112233u);
    EXPECT_EQ(pixel(9, 20), 0u);
    EXPECT_EQ(pixel(110, 20), 0u);
    EXPECT_EQ(pixel(10, 30), 0u);
    EXPECT_EQ(pixel(10, 19), 0u);
    target->unlockRect();

    // A viewport reaching outside the target is refused and the old one kept.
    D3DVIEWPORT9 tooWide{600, 0, 100, 480, 0.0f, 1.0f};
    // X 600 plus width 100 reaches column 700; the refusal leaves X at 10 from the earlier
    // viewport.
    EXPECT_EQ(device->setViewport(&tooWide), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 kept;
    device->getViewport(&kept);
    EXPECT_EQ(kept.X, 10u);
}

// Only a depth format with stencil bits has a stencil to clear.
TEST_F(GfxRecordingDevice, StencilClearsNeedAStencilFormat) { expectStencilClearsNeedAStencilFormat(device.get()); }

TEST_F(GfxRecordingDevice, ResetKeepsStatesAndEndsTheLoss) {
    device->setRenderState(D3DRS_FOGENABLE, 1);
    device->setTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // loseDevice puts the device in the lost state: present fails with DEVICELOST and
    // testCooperativeLevel answers that it may now be reset.
    backend.loseDevice();
    EXPECT_EQ(device->present(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->testCooperativeLevel(), D3DERR_DEVICENOTRESET);

    D3DPRESENT_PARAMETERS p = windowedParameters(1024, 768);
    // The first reset fails by injection and the second succeeds. States set before the loss
    // survive it, and the viewport becomes the whole new 1024 x 768 back buffer.
    backend.faults.failNext("Reset", D3DERR_DEVICELOST);
    EXPECT_EQ(device->reset(&p), D3DERR_DEVICELOST);
    ASSERT_EQ(device->reset(&p), D3D_OK);
    EXPECT_EQ(device->present(), D3D_OK);
    std::uint32_t value = 0;
    device->getRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, 1u);
    device->getTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, std::uint32_t(D3DTOP_MODULATE));
    D3DVIEWPORT9 viewport;
    device->getViewport(&viewport);
    EXPECT_EQ(viewport.Width, 1024u);
    EXPECT_EQ(viewport.Height, 768u);
}

// As Direct3D 9: a reset is refused while a default-pool object lives or the
// caller holds the back buffer or the automatic depth surface.
TEST_F(GfxRecordingDevice, ResetIsRefusedWhileTheCallerHoldsDefaultPoolObjects) {
    D3DPRESENT_PARAMETERS p = windowedParameters();
    GfxRef<GfxTexture> managed, target;
    // The managed texture lives through the whole test and does not block the final reset; each
    // default-pool object or held surface below blocks a reset until it is released.
    ASSERT_EQ(device->createTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, managed.put()), D3D_OK);
    ASSERT_EQ(device->createTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.put()),
              D3D_OK);
    GfxRef<GfxSurface> level, depth, backBuffer, autoDepth;
    // Dropping the texture reference next does not free the default-pool texture, because the
    // level surface still holds it.
    ASSERT_EQ(target->getSurfaceLevel(0, level.put()), D3D_OK);
    target.reset();
    // The level keeps its texture alive.
    EXPECT_EQ(device->reset(&p), D3DERR_INVALIDCALL);
    level.reset();
    // The depth surface takes no pool argument, yet it still blocks the reset until released.
    ASSERT_EQ(device->createDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, depth.put()), D3D_OK);
    EXPECT_EQ(device->reset(&p), D3DERR_INVALIDCALL);
    depth.reset();
    ASSERT_EQ(device->getBackBuffer(backBuffer.put()), D3D_OK);
    EXPECT_EQ(device->reset(&p), D3DERR_INVALIDCALL);
    backBuffer.reset();
    ASSERT_EQ(device->getDepthStencilSurface(autoDepth.put()), D3D_OK);
    EXPECT_EQ(device->reset(&p), D3DERR_INVALIDCALL);
    autoDepth.reset();
    // Managed textures survive a reset.
    EXPECT_EQ(device->reset(&p), D3D_OK);
    // Refused resets are logged too: four refusals plus one success make five.
    EXPECT_EQ(backend.callsOf("Reset").size(), 5u);
}

TEST_F(GfxRecordingDevice, ResourcesLiveInCpuMemoryAndCountAgainstVideoMemory) {
    const std::uint32_t before = device->getAvailableTextureMem();
    GfxRef<GfxTexture> texture;
    ASSERT_EQ(device->createTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
    // A 256 x 256 A8R8G8B8 texture takes 256 * 256 * 4 = 262,144 bytes from the available memory,
    // and its pitch is 256 * 4 = 1,024.
    EXPECT_EQ(before - device->getAvailableTextureMem(), 256u * 256u * 4u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 1024);
    // The write survives an unlock and a read-only relock, so both locks expose the same CPU
    // storage.
    static_cast<std::uint32_t*>(locked.pBits)[0] = 0xFF00FF00;
    ASSERT_EQ(texture->unlockRect(0), D3D_OK);
    ASSERT_EQ(texture->lockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[0], 0xFF00FF00u);
    texture->unlockRect(0);
    EXPECT_EQ(backend.liveResources(D3DPOOL_MANAGED), 1u);
    // Releasing the only reference returns the memory and drops the managed live count back to
    // zero.
    texture.reset();
    EXPECT_EQ(device->getAvailableTextureMem(), before);
    EXPECT_EQ(backend.liveResources(D3DPOOL_MANAGED), 0u);

    // Injected and real refusals.
    backend.faults.failNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    // The first create consumes the injected failure; the next two fail on their own, because
    // R8G8B8 is refused as a texture format (as in the survey test) and the 8192 width is refused.
    EXPECT_EQ(device->createTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->createTexture(64, 64, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, texture.put()),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->createTexture(8192, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()),
              D3DERR_INVALIDCALL);
    // Changing the survey after the adapter exists does not reach this device, so a create with
    // total memory set to 0 still succeeds.
    backend.survey.totalTextureMemory = 0;  // only adapters made later see it
    EXPECT_EQ(device->createTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
}

// A compressed level locks by whole 4 x 4 blocks, through the texture and
// through its surface alike, and never reaches outside the level.
TEST_F(GfxRecordingDevice, LockedRectanglesOfACompressedLevelStayInsideIt) {
    GfxRef<GfxTexture> texture;
    // A 64 x 64 DXT1 level is 16 x 16 blocks of 8 bytes, so one row of blocks is 128 bytes, the
    // pitch checked below.
    ASSERT_EQ(device->createTexture(64, 64, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, texture.put()), D3D_OK);
    GfxRef<GfxSurface> surface;
    ASSERT_EQ(texture->getSurfaceLevel(0, surface.put()), D3D_OK);
    D3DLOCKED_RECT whole;
    ASSERT_EQ(texture->lockRect(0, &whole, nullptr, 0), D3D_OK);
    texture->unlockRect(0);
    EXPECT_EQ(whole.Pitch, 16 * 8);
    const auto* base = static_cast<std::uint8_t*>(whole.pBits);
    // The rect 8..12 by 60..64 is block column 8 / 4 = 2 in block row 60 / 4 = 15, so it starts 15
    // * 128 + 2 * 8 = 1,936 bytes into the level; the surface lock must give the same address and
    // pitch.
    const D3DRECT lastRow{8, 60, 12, 64};
    const std::ptrdiff_t expected = 15 * 128 + 2 * 8;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->lockRect(0, &locked, &lastRow, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits) - base, expected);
    texture->unlockRect(0);
    ASSERT_EQ(surface->lockRect(&locked, &lastRow, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits) - base, expected);
    EXPECT_EQ(locked.Pitch, whole.Pitch);
    surface->unlockRect();
}

TEST_F(GfxRecordingDevice, DrawsAreCheckedAgainstTheirBuffers) {
    GfxRef<GfxVertexBuffer> vertices;
    GfxRef<GfxIndexBuffer> indices;
    // The vertex buffer holds four 28-byte vertices (112 bytes) and the index buffer 12 bytes,
    // that is six 16-bit indices.
    ASSERT_EQ(device->createVertexBuffer(4 * 28, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT,
                                         vertices.put()),
              D3D_OK);
    ASSERT_EQ(device->createIndexBuffer(12, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        indices.put()),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(indices->lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    const std::uint16_t pattern[6] = {0, 1, 2, 2, 1, 4};  // 4 is past the four vertices
    std::memcpy(data, pattern, sizeof pattern);
    indices->unlock();
    device->setStreamSource(0, vertices.get(), 0, 28);
    device->setIndices(indices.get());
    // A draw outside beginScene and endScene is refused.
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);  // no scene
    device->beginScene();
    // Without a vertex format, or with a stride shorter than its vertex, no
    // vertex can be read: refused as the OpenGL device refuses it.
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    device->setFVF(0x144);
    device->setStreamSource(0, vertices.get(), 0, 20);
    // Stride 20 is shorter than the 28-byte vertex the test uses, so the draw is refused;
    // restoring 28 lets the same draw through.
    EXPECT_EQ(device->drawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->setStreamSource(0, vertices.get(), 0, 28);
    EXPECT_EQ(device->drawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // One triangle reads indices 0, 1 and 2, all below the four vertices. Two triangles also read
    // 2, 1, 4, and starting at index 3 reads 2, 1, 4 alone, so both of those reach vertex 4 and
    // are refused.
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), D3DERR_INVALIDCALL);
    // Counts and strides whose products pass 32 or 64 bits do not wrap round
    // to a draw that fits: 0x55555556 triangles are 0x100000002 vertices,
    // and 2147549185 x 8589672452 is 2^64 + 4.
    EXPECT_EQ(device->drawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 0x55555556), D3DERR_INVALIDCALL);
    const std::uint8_t userVertices[3 * 28] = {};
    // 0xFFFFFFFF triangles need three times that many vertices, more than 32 bits hold and far
    // beyond the three user vertices given.
    EXPECT_EQ(device->drawPrimitiveUP(D3DPT_TRIANGLELIST, 0xFFFFFFFF, userVertices, 28), D3DERR_INVALIDCALL);
    device->setStreamSource(0, vertices.get(), 0, 2147549185u);
    EXPECT_EQ(device->drawPrimitive(D3DPT_POINTLIST, 4294967295u, 4294705157u), D3DERR_INVALIDCALL);
    device->endScene();
    // The two live default-pool resources are the vertex buffer and the index buffer.
    EXPECT_EQ(backend.liveResources(D3DPOOL_DEFAULT), 2u);
    // Bytes 0..13 run past the 12-byte index buffer, so the lock is refused.
    ASSERT_EQ(indices->lock(0, 14, &data, 0), D3DERR_INVALIDCALL);
}

TEST_F(GfxRecordingDevice, ResourcesOutlivingTheirDeviceAreOrphaned) {
    GfxRef<GfxTexture> texture;
    // A level count of 0 asks for the full chain 16, 8, 4, 2, 1, which is five levels.
    ASSERT_EQ(device->createTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
    EXPECT_EQ(texture->getLevelCount(), 5u);
    device->setTexture(0, texture.get());
    device.reset();  // the binding does not keep the device alive
    EXPECT_EQ(backend.device(), nullptr);
    D3DLOCKED_RECT locked;
    // The texture still exists after its device is gone, but locking it is refused.
    EXPECT_EQ(texture->lockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(GfxRecordingDevice, PresentingPacesOnlyOnARetraceOf60Hz) {
    struct Case {
        std::uint32_t interval, refresh;
        bool paces;
    } cases[] = {
        {D3DPRESENT_INTERVAL_DEFAULT, 60, true},
        {D3DPRESENT_INTERVAL_ONE, 60, true},
        {D3DPRESENT_INTERVAL_IMMEDIATE, 60, false},
        {D3DPRESENT_INTERVAL_DEFAULT, 75, false},
    };
    for (const auto& c : cases) {
        // Each case sets the display rate and then resets with its interval. Pacing is on only at
        // 60 Hz with DEFAULT or ONE, and never with IMMEDIATE or at 75 Hz.
        backend.displayRefreshRate = c.refresh;
        D3DPRESENT_PARAMETERS p = windowedParameters();
        p.PresentationInterval = c.interval;
        ASSERT_EQ(device->reset(&p), D3D_OK);
        EXPECT_EQ(device->presentsAt60Hz(), c.paces) << c.interval << " " << c.refresh;
    }
}

TEST(GfxRecordingSurvey, CreationFollowsTheSurvey) {
    RecordingBackend backend;
    // A board without hardware vertex processing and without a 60 Hz mode.
    backend.survey.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    for (auto& mode : backend.survey.modes) mode.RefreshRate = 75;
    auto adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(31));
    TestWindow window;
    GfxRef<GfxDevice> device;
    D3DPRESENT_PARAMETERS p = windowedParameters();
    // On a board without hardware vertex processing the first flags value is refused and the
    // second is accepted.
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x42, &p, device.put()), D3DERR_INVALIDCALL);
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x22, &p, device.put()), D3D_OK);
    device.reset();
    // Full screen needs a display mode of the size and rate; 0 takes any rate.
    p.Windowed = 0;
    p.FullScreen_RefreshRateInHz = 60;
    // With every mode at 75 Hz, a 60 Hz full-screen request finds no mode, while 0 matches any
    // rate; a width of 700 then matches no listed size.
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x22, &p, device.put()), D3DERR_INVALIDCALL);
    p.FullScreen_RefreshRateInHz = 0;
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x22, &p, device.put()), D3D_OK);
    device.reset();
    p.BackBufferWidth = 700;
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x22, &p, device.put()), D3DERR_INVALIDCALL);
    // A depth format the board lacks.
    p = windowedParameters();
    // D32 is refused as a depth format here, as in the format cases of the first survey test, so
    // creation fails.
    p.AutoDepthStencilFormat = D3DFMT_D32;
    EXPECT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, 0x22, &p, device.put()), D3DERR_INVALIDCALL);
}
