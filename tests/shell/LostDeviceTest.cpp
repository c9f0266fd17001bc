// A lost graphics device pauses the game from the frame step.
#include <gtest/gtest.h>

#include <optional>

#include "graphics/D3DDevice.h"
#include "objects/DSoundObject.h"
#include "objects/DSoundObjectAllocator.h"
#include "objects/DSoundObjectManager.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/RecordingDevice.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "shell/MainLoop.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"
#include "support/WindowedParameters.h"

namespace {

// Only a game that allows pausing, is not already paused and does not cancel with escape gets a
// pause toggle request from the lost device, and only then does the paused sound resume.
TEST(FrameStep, ALostDevicePausesTheGameAndResumesTheSounds) {
    LoggedTest log;
    FakeClock clock(1000);
    ScopedInstance<Clock> installedClock(clock);
    RecordingBackend backend;
    TestWindow window;
    GfxRef<GfxAdapter> adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(D3D_SDK_VERSION));
    D3DPRESENT_PARAMETERS p = windowedParameters();
    GfxRef<GfxDevice> device;
    ASSERT_EQ(adapter->createDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, device.put()), D3D_OK);
    ScopedGlobal deviceGlobal(g_d3dDevice, device.get());
    NullAudioBackend audio;
    DSoundObjectAllocator::instance().prefill();
    OwnedGlobal sound(g_dsoundObjectManager, new DSoundObjectManager());
    // Held in an optional so that each case's emplace ends the previous record's scope before a
    // fresh record is installed, and no case's flags carry into the next.
    std::optional<OwnedGlobal<GameInfo>> gameInfo;
    gameInfo.emplace(g_gameInfo, new GameInfo());

    // A sound paused by the pause scene, then the device goes.
    DSoundTrack* track = g_dsoundObjectManager->createDirectTrack(1043);
    DSoundObject* object = g_dsoundObjectManager->createObject();
    object->setTrack(track);
    track->pause();
    // Before the loss a frame step requests no pause toggle, so any request seen below comes from
    // the lost device.
    EXPECT_EQ(frameStep(), 0);
    EXPECT_EQ(g_gameInfo->isPauseToggleRequested(), 0);
    // The device is lost once here, and every case's frame step runs after that loss.
    backend.loseDevice();
    struct Case {
        std::int32_t allowed, paused, escape, toggled;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}};
    for (const Case& c : cases) {
        gameInfo.emplace(g_gameInfo, new GameInfo());
        g_gameInfo->setPauseAllowed(c.allowed);
        if (c.paused) {
            g_gameInfo->requestPauseToggle();
            g_gameInfo->applyPauseToggle();
        }
        g_gameInfo->setEscToCancel(c.escape);
        // Paused again in each case so that a case that resumed it cannot make a later case look
        // resumed.
        track->pause();
        EXPECT_EQ(frameStep(), 0);
        EXPECT_EQ(g_gameInfo->isPauseToggleRequested(), c.toggled) << c.allowed << c.paused << c.escape;
        // For example, the case {1, 0, 0, 1} expects a toggle request and the track unpaused; the
        // other three cases leave it paused.
        EXPECT_EQ(track->isPaused(), c.toggled == 0 ? 1u : 0u);
    }
}

}  // namespace
