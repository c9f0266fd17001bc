// The presentation parameters the suites make a windowed device with.
#pragma once
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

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
