// What a draw or a clear asks of the driver's drawing code, apart from the
// data it draws: the call and its primitive, the vertex format, the formats
// of the target, depth surface and texture, light 0's kind, and every render
// state of the device's state (stage 0's and sampler 0's states with them)
// except those whose values reach the shaders as uniforms. A software
// rasteriser compiles code for each combination of these the first time it
// meets one, some milliseconds each; two calls of equal keys run code made
// once, whatever their vertices, texels and uniform values.
//
// A game's list of the keys it meets (one text line each) is drawn once
// while the program starts (DrawStateWarmup), so that no frame of play
// waits for the compiler.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/DeviceState.h"
#include "platform/gfx/GfxTypes.h"

// A texture as the drawing code tells textures apart: its format, whether it
// is a render target (whose storage may differ from a plain texture's of the
// format), whether each side is a power of two, and whether it has more than
// one level.
struct DrawTextureClass {
    D3DFORMAT format = D3DFMT_UNKNOWN;  // no texture
    bool renderTarget = false;
    bool widthPow2 = false;
    bool heightPow2 = false;
    bool mipmapped = false;
    auto operator<=>(const DrawTextureClass&) const = default;
};

struct DrawStateKey {
    enum class Call : std::uint8_t {
        clear,         // Clear
        userVertices,  // DrawPrimitiveUP
        vertexBuffer,  // DrawPrimitive
        indices16,     // DrawIndexedPrimitive with 16-bit indices
        indices32,     // ... with 32-bit indices
    };
    Call call = Call::userVertices;
    // A draw's D3DPRIMITIVETYPE; a clear's D3DCLEAR_* flags.
    std::uint32_t primitive = 0;
    // A clear of less than the whole target.
    bool partial = false;
    std::uint32_t fvf = 0;
    D3DFORMAT target = D3DFMT_UNKNOWN;
    D3DFORMAT depth = D3DFMT_UNKNOWN;  // no depth surface
    DrawTextureClass texture;
    // Light 0: set, enabled, its type and whether its direction is not zero.
    bool lightSet = false, lightEnabled = false, lightDirection = false;
    std::uint32_t lightType = 0;
    // The uniform ones at 0; a clear keeps none of these.
    std::array<std::uint32_t, kRenderStateCount> renderStates{};
    std::array<std::uint32_t, kTextureStageStateCount> stageStates{};
    std::array<std::uint32_t, kSamplerStateCount> samplerStates{};

    auto operator<=>(const DrawStateKey&) const = default;

    // The key of a draw with the state, or of a clear with the flags.
    static DrawStateKey ofDraw(const DeviceState& state, Call call, D3DPRIMITIVETYPE primitive);
    static DrawStateKey ofClear(const DeviceState& state, std::uint32_t flags, bool partial);
    bool isClear() const { return call == Call::clear; }

    // One line of text, e.g.
    //   "user 4 fvf=144 target=22 depth=75 texture=21/0110 light=0/0/0/0 r27=1 r19=5 t1=4 s5=2"
    //   "clear 7 part target=22 depth=75"
    // (numbers in hex but the formats' and the primitive's; the states
    // only where they differ from Direct3D's defaults).
    std::string text() const;
    // The key of a line made by text(); false with the reason when it is
    // not one.
    static bool parse(std::string_view line, DrawStateKey& key, std::string& error);
};

// Whether a render state's value reaches the shaders only as a uniform, so
// that no drawing code depends on it.
bool isUniformRenderState(std::uint32_t state);

// The keys of a list's text, one a line ('#' starts a comment), in the
// order given, duplicates dropped; a line that is no key is left out and
// named in `errors` ("line 3: ...").
std::vector<DrawStateKey> parseDrawStateList(std::string_view text, std::vector<std::string>& errors);
// The text of a list: a line per key, sorted.
std::string drawStateListText(std::vector<DrawStateKey> keys);
