// Fixtures for the suites that draw on the OpenGL backend (headless through
// Mesa) through the device object as start-up makes it. Without an OpenGL 3.3
// context the device is not made and the test fails, naming why.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "graphics/D3DObject.h"
#include "graphics/FrameCapture.h"
#include "graphics/RenderFrame.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "input/DInputObject.h"
#include "platform/Window.h"
#include "platform/gfx/GlAdapter.h"
#include "services/ArchiveManager.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "support/FilledPool.h"
#include "support/GlobalObject.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

// A temporary game folder with its log, a hidden SDL window as the main
// window, an input manager (a frame draws only with one), the configuration
// record where the test makes one, and the device object, which is the
// process's g_d3dObject while it lives.
class GlDeviceObjectTest : public ::testing::Test {
protected:
    // Opens the 640 x 480 window and makes the device object with a windowed
    // 640 x 480 device (vsync on) on a virtual screen of the same size. The
    // configuration record, when the test makes one, comes first.
    void openDevice(const char* title) {
        ASSERT_TRUE(window.create(title, 0, 0, 640, 480, nullptr));
        object = std::make_unique<D3DObject>();
        objectGlobal.emplace(g_d3dObject, object.get());
        ASSERT_EQ(object->initDirect3D(), S_OK) << openGlAdapterError();
        ASSERT_EQ(object->initDevice(640, 480, 60, 1, 0, 0, 1), S_OK);
        object->setVirtualScreenSize(640, 480);
    }
    // The back buffer as it stands.
    FramePicture backBuffer() {
        FramePicture picture;
        EXPECT_EQ(captureFrame(g_d3dDevice, picture), S_OK);
        return picture;
    }

    LoggedTest log;
    SdlWindow window;
    ScopedInstance<Window> installedWindow{window};
    DInputObject input;
    ScopedGlobal<DInputObject*> inputGlobal{g_dinputObject, &input};
    GlobalObject<SystemInfo> systemInfo{g_systemInfo};
    // The device object goes while it is still the process's, as at release.
    std::optional<ScopedGlobal<D3DObject*>> objectGlobal;
    std::unique_ptr<D3DObject> object;
};

// The same with what a frame of sprites needs besides: the game folder's
// archive, the sprite pool, the texture manager and the sprite managers, each
// made by the test when it needs it (the managers after the device). They go
// before the device object.
class GlSceneTest : public GlDeviceObjectTest {
protected:
    // The back buffer after a frame drawn by renderFrame.
    FramePicture frame() {
        renderFrame();
        return backBuffer();
    }

    GlobalObject<ArchiveManager> archive{g_archiveManager};
    FilledPool<SpriteAllocator> spriteBlocks;
    GlobalObject<TextureManager> textures{g_textureManager};
    GlobalObject<SpriteManagerManager> sprites{g_spriteManagerManager};
};
