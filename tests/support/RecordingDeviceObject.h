// The device object as the suites without OpenGL make it: the test window
// opened at 640 x 480 and, on the recording backend the suite installed, a
// windowed 640 x 480 device (vsync on) on a virtual screen of the same size.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "graphics/D3DObject.h"
#include "platform/Window.h"
#include "support/ScopedGlobal.h"

// Makes the device object in `d3d`, the process's g_d3dObject through
// `global` (set before the device is made, as start-up does).
inline void openRecordingDeviceObject(TestWindow& window, std::unique_ptr<D3DObject>& d3d,
                                      std::optional<ScopedGlobal<D3DObject*>>& global) {
    window.create("t", 0, 0, 640, 480, nullptr);
    d3d = std::make_unique<D3DObject>();
    global.emplace(g_d3dObject, d3d.get());
    EXPECT_EQ(d3d->initDirect3D(), S_OK);
    EXPECT_EQ(d3d->initDevice(640, 480, 60, 1, 0, 0, 1), S_OK);
    d3d->setVirtualScreenSize(640, 480);
}
