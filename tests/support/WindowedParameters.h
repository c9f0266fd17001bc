// The presentation parameters the suites make a windowed device with, and
// the device made with them.
#pragma once
#include <cstdint>

#include "platform/Window.h"
#include "platform/gfx/GfxAdapter.h"
#include "platform/gfx/GfxResource.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/RecordingDevice.h"

// An A8R8G8B8 back buffer of the given size, one buffer discarded at each
// present, a D16 depth buffer, presents at the default interval.
inline D3DPRESENT_PARAMETERS windowedParameters(std::uint32_t width = 640, std::uint32_t height = 480) {
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return p;
}

// A hardware-vertex-processing device on the first adapter, windowed in
// `window` with the parameters above.
inline HRESULT createWindowedDevice(GfxAdapter& adapter, Window& window, GfxRef<GfxDevice>& device) {
    D3DPRESENT_PARAMETERS p = windowedParameters();
    return adapter.createDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, device.put());
}

// The same on a fresh adapter of the installed backend, kept in `adapter`;
// E_FAIL when there is none.
inline HRESULT createWindowedDevice(Window& window, GfxRef<GfxAdapter>& adapter, GfxRef<GfxDevice>& device) {
    adapter = GfxRef<GfxAdapter>::adopt(GfxAdapter::create(D3D_SDK_VERSION));
    return adapter ? createWindowedDevice(*adapter.get(), window, device) : E_FAIL;
}

// A windowed device on the recording backend in a test window, the calls of
// its making forgotten; `made` says whether it was made.
struct RecordingWindowedDevice {
    RecordingWindowedDevice() { backend.clearCalls(); }
    RecordingBackend backend;
    TestWindow window;
    GfxRef<GfxAdapter> adapter;
    GfxRef<GfxDevice> device;
    HRESULT made = createWindowedDevice(window, adapter, device);
};
