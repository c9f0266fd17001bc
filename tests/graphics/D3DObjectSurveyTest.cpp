// The adapter survey and device creation: the debug log of whole start-ups
// against goldens, and the survey's and creation's branches.
#include "GfxTestSupport.h"

namespace {
// Fixture for tests that run the adapter survey and check the start-up log; it adds nothing to
// GfxTest, so each test sets gfx.survey itself before calling created() or surveyed().
class D3DObjectSurvey : public GfxTest {};
class D3DObjectCreation : public GfxTest {};
}  // namespace

TEST_F(D3DObjectSurvey, TypicalAdapterWindowedStartUpLog) {
    gfx.survey = typicalAdapter();
    // created() with its defaults surveys the adapter and creates a 640 x 480 windowed device, so
    // everything logged up to here is compared with the golden file.
    created();
    expectGolden("startup_typical.txt", log.logText());
    // 640 x 480 matched the first window record: A8R8G8B8 with D16.
    EXPECT_EQ(gfx.callsOf("CreateDevice"),
              std::vector<std::string>{"CreateDevice(0, 1, 0x42, 640x480 D3DFMT_A8R8G8B8 windowed 1 depth 1 "
                                       "D3DFMT_D16 refresh 0 interval 0x0)"});
    // Two refresh rates of 640 x 480 give two equal records per pair and
    // depth; the 1024 x 700 mode matches no size.
    // Per depth format: three X8R8G8B8 modes of listed sizes for each of the
    // two 32-bit pairs, one R5G6B5 mode.
    EXPECT_EQ(object->combinations(1).size(), 2u * (3u + 3u + 1u));
    // Start-up alone makes no texture, so the used count is zero while the available figure must
    // still be positive.
    EXPECT_EQ(object->getTextureMemoryUsed(), 0);
    EXPECT_GT(object->getAvailableTextureMem(), 0u);
}

TEST_F(D3DObjectSurvey, AdapterWithout60HzFallsBackToAnyRateInFullScreen) {
    gfx.survey = adapterWithout60Hz();
    // The third argument 0 asks for full screen, which the "windowed 0" in the CreateDevice line
    // below confirms.
    created(640, 480, 0);
    expectGolden("startup_no60hz_fullscreen.txt", log.logText());
    // With no 60 Hz mode the chosen refresh rate is 0, and the same 0 appears as "refresh 0" in
    // the creation call.
    EXPECT_EQ(object->getRefreshRate(), 0u);
    EXPECT_FALSE(object->combinations(0).empty());
    EXPECT_EQ(gfx.callsOf("CreateDevice"),
              std::vector<std::string>{"CreateDevice(0, 1, 0x42, 640x480 D3DFMT_A8R8G8B8 windowed 0 depth 1 "
                                       "D3DFMT_D16 refresh 0 interval 0x0)"});
    // The cursor hides in full screen.
    EXPECT_EQ(window.cursorCounter(), -1);
}

TEST_F(D3DObjectSurvey, DriverWithoutStreamsCreatesWithSoftwareVertexProcessing) {
    gfx.survey = minimalAdapter();
    // With MaxStreams at 0 the device is created with software vertex processing, and the log
    // takes the software branch.
    gfx.survey.caps.MaxStreams = 0;
    created();
    expectGolden("startup_software_vertex_processing.txt", log.logText());
    EXPECT_EQ(object->getVertexProcessing(), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // The device sees the vertex-processing flag together with D3DCREATE_FPU_PRESERVE, the same
    // pairing as the 0x42 and 0x22 flags in the other creation lines.
    EXPECT_EQ(device().behaviorFlags(), D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
}

TEST_F(D3DObjectSurvey, HardwareFailureFallsBackToFullScreenThenSoftware) {
    gfx.survey = minimalAdapter();
    // Hardware vertex processing is refused.
    gfx.survey.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // Without hardware transform and lighting every 0x42 creation fails, so created() walks the
    // whole fallback chain.
    created();
    expectGolden("startup_hardware_refused.txt", log.logText());
    std::vector<std::string> creations = gfx.callsOf("CreateDevice");
    // Each pass tries twice: indices 0 and 1 are windowed with 0x42, 2 and 3 are full screen with
    // 0x42, and 4 is the single 0x22 software try, back in a window.
    ASSERT_EQ(creations.size(), 5u);  // window twice, full screen twice, software once
    EXPECT_NE(creations[0].find("0x42, 640x480 D3DFMT_X8R8G8B8 windowed 1"), std::string::npos);
    EXPECT_NE(creations[2].find("0x42, 640x480 D3DFMT_X8R8G8B8 windowed 0"), std::string::npos);
    EXPECT_NE(creations[4].find("0x22, 640x480 D3DFMT_X8R8G8B8 windowed 1"), std::string::npos);
    EXPECT_EQ(object->isWindowed(), 1u);
}

TEST_F(D3DObjectSurvey, CapabilityFlagsAndTextureFormats) {
    // Each row sets three capability fields and DXT1 availability, then states the three
    // capability answers and the single bump-mapping line expected, if any.
    struct Case {
        const char* name;
        std::uint32_t rasterCaps, textureOpCaps, blendStages;
        bool dxt1;
        std::uint32_t fog, bump, compressed;
        const char* bumpLine;  // nullptr: no bump-mapping line
    } cases[] = {
        {"plain", D3DPRASTERCAPS_FOGVERTEX, 0, 1, true, 1, 0, 1, "バンプマッピングは利用不可能"},
        {"bump, 3 stages", 0, D3DTEXOPCAPS_BUMPENVMAP, 3, false, 0, 1, 0, "バンプマッピングが利用可能"},
        {"bump, 2 stages", 0, D3DTEXOPCAPS_BUMPENVMAPLUMINANCE, 2, true, 0, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx.survey = minimalAdapter();
        gfx.survey.caps.RasterCaps = c.rasterCaps;
        gfx.survey.caps.TextureOpCaps = c.textureOpCaps;
        gfx.survey.caps.MaxTextureBlendStages = c.blendStages;
        // Erasing DXT1 from the survey's formats turns off both kCapDxt1 and
        // isTextureFormatSupported(D3DFMT_DXT1), which is why both checks use c.compressed.
        if (!c.dxt1) gfx.survey.textureFormats.erase(D3DFMT_DXT1);
        // Only lines logged by this row's survey are inspected, because the log keeps growing
        // across rows.
        const std::size_t before = log.logLines().size();
        D3DObject& d3d = surveyed();
        EXPECT_EQ(d3d.isCapabilityAvailable(D3DObject::kCapVertexFog), c.fog);
        EXPECT_EQ(d3d.isCapabilityAvailable(D3DObject::kCapBumpMapping), c.bump);
        EXPECT_EQ(d3d.isCapabilityAvailable(D3DObject::kCapDxt1), c.compressed);
        EXPECT_EQ(d3d.isCapabilityAvailable(7), 0u);  // an absent key
        EXPECT_EQ(d3d.isTextureFormatSupported(D3DFMT_DXT1), c.compressed);
        EXPECT_EQ(d3d.isTextureFormatSupported(D3DFMT_A8R8G8B8), 1u);
        EXPECT_EQ(d3d.isTextureFormatSupported(D3DFMT_R8G8B8), 0u);
        std::vector<std::string> lines = log.logLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<std::string> bumpLines;
        for (const std::string& line : lines) {
            if (line.find("バンプマッピング") != std::string::npos) bumpLines.push_back(line);
        }
        // The "bump, 2 stages" row expects no bump-mapping line at all, neither the available nor
        // the unavailable one.
        EXPECT_EQ(bumpLines, c.bumpLine ? std::vector<std::string>{c.bumpLine} : std::vector<std::string>{});
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "最大テクスチャブレンドステージ数は " + std::to_string(c.blendStages)),
                  lines.end());
        // Destroying the object lets the next row survey a fresh one with its own caps.
        destroy();
    }
}

TEST_F(D3DObjectSurvey, FailuresOfTheInterfaceAndItsQueries) {
    // No Direct3D at all: a message box, two log lines, E_FAIL.
    gfx.refuseAdapter = true;
    // With refuseAdapter set, initDirect3D fails, and every later call on this object returns
    // E_FAIL or 0.
    D3DObject none;
    EXPECT_EQ(none.initDirect3D(), E_FAIL);
    ASSERT_EQ(window.messageBoxes.size(), 1u);
    EXPECT_EQ(window.messageBoxes[0].second, "Direct3D 初期化エラー");
    EXPECT_EQ(window.messageBoxes[0].first,
              "Direct3D オブジェクトの作成に失敗しました\r\nDirectX9 がインストールされていない可能性があります");
    EXPECT_TRUE(log.logContains("Direct3D オブジェクトの作成に失敗しました"));
    EXPECT_TRUE(log.logContains("DirectX9 がインストールされていない可能性があります"));
    EXPECT_EQ(none.initDevice(640, 480, 60, 1, 0, 0, 1), E_FAIL);
    EXPECT_EQ(none.surveyFormats(1), E_FAIL);
    EXPECT_EQ(none.checkDeviceCaps(), E_FAIL);
    EXPECT_EQ(none.checkTextureFormat(D3DFMT_DXT1), E_FAIL);
    // checkTextureFormats returns nothing, so its effect is checked through
    // isTextureFormatSupported, which stays 0.
    none.checkTextureFormats();
    EXPECT_EQ(none.isTextureFormatSupported(D3DFMT_DXT1), 0u);
    // The flag is cleared so the next objects get an adapter again.
    gfx.refuseAdapter = false;

    // The identifier and capability queries log and end the survey.
    gfx.survey = minimalAdapter();
    // failNext fails only the next GetAdapterIdentifier call, and the log names checkDeviceCaps as
    // the caller.
    gfx.faults.failNext("GetAdapterIdentifier", D3DERR_NOTAVAILABLE);
    D3DObject noIdentifier;
    EXPECT_EQ(noIdentifier.initDirect3D(), E_FAIL);
    EXPECT_TRUE(log.logContains("D3DObject::checkDeviceCaps() GetAdapterIdentifier()"));
    EXPECT_TRUE(log.logContains("D3DERR_NOTAVAILABLE"));

    // A second fresh object fails at GetDeviceCaps instead, and that too ends initDirect3D with
    // E_FAIL.
    gfx.faults.failNext("GetDeviceCaps", D3DERR_INVALIDCALL);
    D3DObject noCaps;
    EXPECT_EQ(noCaps.initDirect3D(), E_FAIL);
    EXPECT_TRUE(log.logContains("GetDeviceCaps()"));
}

TEST_F(D3DObjectSurvey, FailedModeEnumerationIsLoggedAndSkipped) {
    gfx.survey = typicalAdapter();
    // The first mode of the first pair's display format fails once.
    gfx.faults.failNext("EnumAdapterModes", D3DERR_INVALIDCALL);
    D3DObject& d3d = surveyed();
    std::vector<std::string> lines = log.logLines();
    // The failure is logged as three lines: the message, the error name and an empty line.
    auto at = std::find(lines.begin(), lines.end(), "Direct3D アダプタの列挙失敗");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "D3DERR_INVALIDCALL");
    EXPECT_EQ(*(at + 2), "");
    // The survey went on: the window still has its combinations.
    EXPECT_FALSE(d3d.combinations(1).empty());
}

namespace {
// The back-buffer format named in a logged CreateDevice call.
std::string createdFormat(const std::string& call) {
    // Eight is the length of "640x480 ", so start lands on the format name, which runs to the next
    // space; this assumes the call shows 640x480.
    std::size_t start = call.find("640x480 ") + 8;
    return call.substr(start, call.find(' ', start) - start);
}
}  // namespace

TEST_F(D3DObjectCreation, SixteenBitColourTriesOnlySixteenBitPairs) {
    gfx.survey = AdapterSurvey::standard();
    // The fourth argument asks for 16-bit colour, so only 16-bit pairs are tried, and the first
    // one already succeeds.
    created(640, 480, 1, 1);
    std::vector<std::string> creations = gfx.callsOf("CreateDevice");
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(createdFormat(creations[0]), "D3DFMT_A1R5G5B5");
    EXPECT_EQ(object->getBackBufferFormat(), D3DFMT_A1R5G5B5);

    // Every creation failing: in the window pass the three 16-bit pairs are
    // tried in order, each with its three depth formats, each twice.
    D3DObject& d3d = surveyed();
    gfx.clearCalls();
    // With every creation refused, initDevice returns the last error, D3DERR_NOTAVAILABLE.
    gfx.faults.failAlways("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d.initDevice(640, 480, 60, 1, 0, 1, 1), D3DERR_NOTAVAILABLE);
    std::vector<std::string> formats;
    for (const std::string& call : gfx.callsOf("CreateDevice")) formats.push_back(createdFormat(call));
    // The first 18 attempts come from 3 pairs, each with 3 depth formats, each tried twice, so
    // indices 0 to 5 are the first pair, 6 to 11 the second and 12 to 17 the third.
    ASSERT_GE(formats.size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(formats[i], i < 6 ? "D3DFMT_A1R5G5B5" : i < 12 ? "D3DFMT_X1R5G5B5" : "D3DFMT_R5G6B5") << i;
    }
    // Later attempts, the full-screen and software passes, still never use a 32-bit format.
    for (const std::string& format : formats) {
        EXPECT_TRUE(format != "D3DFMT_A8R8G8B8" && format != "D3DFMT_X8R8G8B8") << format;
    }
    gfx.faults.clear();
}

TEST_F(D3DObjectCreation, BackBufferOfNoListedSizeFailsEveryWay) {
    gfx.survey = minimalAdapter();
    D3DObject& d3d = surveyed();
    // No record matches 700 x 500, so CreateDevice is never called and g_d3dDevice stays null, yet
    // the software fallback message is still logged.
    EXPECT_EQ(d3d.initDevice(700, 500, 60, 1, 0, 0, 1), E_FAIL);
    EXPECT_EQ(g_d3dDevice, nullptr);
    EXPECT_TRUE(gfx.callsOf("CreateDevice").empty());
    EXPECT_TRUE(log.logContains("ソフトウェア頂点処理で初期化を試みます。"));
    // With no device, both the screen-mode switch and the reset fail at once.
    EXPECT_EQ(d3d.toggleFullScreen(), E_FAIL);
    EXPECT_EQ(d3d.resetDevice(0), E_FAIL);
}

TEST_F(D3DObjectCreation, RepeatedCreateDeviceSucceedsTheSecondTime) {
    gfx.survey = minimalAdapter();
    D3DObject& d3d = surveyed();
    // Only the first CreateDevice fails, so the repeated call succeeds and the log gains one extra
    // empty line.
    gfx.faults.failNext("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(d3d.initDevice(640, 480, 60, 1, 0, 0, 1), S_OK);
    std::vector<std::string> lines = log.logLines();
    auto at = std::find(lines.begin(), lines.end(), "Direct3D デバイス作成成功");
    ASSERT_NE(at, lines.end());
    // One more empty line follows the memory line after a repeated call.
    EXPECT_EQ(*(at + 1), "");
    EXPECT_EQ((at + 2)->rfind("利用可能なテクスチャメモリ (AGP 含む) は ", 0), 0u);
    EXPECT_EQ(*(at + 3), "");
    EXPECT_EQ(gfx.callsOf("CreateDevice").size(), 2u);
}

TEST_F(D3DObjectCreation, PresentIntervalFollowsVsyncAndForce60fps) {
    // Each row pairs vsync, force60fps and the display rate with the present interval and the
    // retrace answer; only vsync on without force at 60 Hz gives both DEFAULT and a 60 Hz retrace.
    struct Case {
        std::uint32_t vsync, force60fps, displayRate;
        std::uint32_t interval;
        bool retrace60;
    } cases[] = {
        {1, 0, 60, D3DPRESENT_INTERVAL_DEFAULT, true},
        {1, 1, 60, D3DPRESENT_INTERVAL_IMMEDIATE, false},
        {0, 0, 60, D3DPRESENT_INTERVAL_IMMEDIATE, false},
        {0, 1, 60, D3DPRESENT_INTERVAL_IMMEDIATE, false},
        {1, 0, 144, D3DPRESENT_INTERVAL_DEFAULT, false},
    };
    gfx.survey = minimalAdapter();
    // setForce60fps below goes through g_systemInfo, which make() provides.
    systemInfo.make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vsync) + " " + std::to_string(c.force60fps) + " " +
                     std::to_string(c.displayRate));
        g_systemInfo->setForce60fps(c.force60fps);
        gfx.displayRefreshRate = c.displayRate;
        // The fifth argument is the vsync flag, and getVsync reports it back unchanged.
        created(640, 480, 1, 0, c.vsync);
        EXPECT_EQ(device().presentParameters().PresentationInterval, c.interval);
        EXPECT_EQ(object->retraceGives60Hz(), c.retrace60);
        EXPECT_EQ(object->getVsync(), c.vsync);
    }
}
