// Draws or clears once with each key's states (DrawStateKey.h), so that the
// driver makes the drawing code for them now rather than in the frame that
// first needs it. Every draw goes into small surfaces of the warm-up's own,
// of the key's target and depth formats, with small textures of the key's
// texture class: the driver's code depends on those formats, not on which
// surface it draws into, and nothing the program shows is touched.
//
// The warm-up changes the device's state as the draws need; the device's
// warmUp puts its state back afterwards (GfxDevice::warmUp).
#pragma once
#include <cstdint>
#include <map>
#include <span>

#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/GfxDevice.h"

class DrawStateWarmup {
public:
    // Sets the transforms to identity for the draws that follow.
    explicit DrawStateWarmup(GfxDevice& device);

    // The keys, those without light 0 set first (a light once set stays
    // set); the count of those the device refused (a surface or texture
    // of a format it cannot make, a draw it turned down).
    std::uint32_t run(std::span<const DrawStateKey> keys);
    // One key; false when the device refused it.
    bool run(const DrawStateKey& key);

    // The side of the warm-up's square target (a clear of part of it
    // clears half of each side).
    static constexpr std::uint32_t kTargetSide = 4;

private:
    GfxSurface* target(D3DFORMAT format);
    GfxSurface* depth(D3DFORMAT format);
    GfxTexture* texture(const DrawTextureClass& texture);
    bool draw(const DrawStateKey& key, const std::vector<std::uint8_t>& vertices, std::uint32_t stride);

    GfxDevice& device_;
    std::map<D3DFORMAT, GfxRef<GfxSurface>> targets_, depths_;
    std::map<DrawTextureClass, GfxRef<GfxTexture>> textures_;
    GfxRef<GfxVertexBuffer> vertexBuffer_;
    GfxRef<GfxIndexBuffer> indices16_, indices32_;
};
