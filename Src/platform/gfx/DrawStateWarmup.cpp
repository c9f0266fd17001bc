/*
 * Replays a list of DrawStateKeys on a device so the drawing code for each combination is built
 * before play. run(keys) walks the keys, and run(key) binds a target, depth surface and texture of
 * the key's formats, sets the key's states and draws a square of four generated vertices twice.
 * draw() sends those vertices through the call the key names. Surfaces, textures and the shared
 * vertex and index buffers are created on first need and kept per format or class for the object's
 * lifetime. The constructor's identity transforms are what put squareVertices' clip-space
 * positions on the target.
 */
#include "platform/gfx/DrawStateWarmup.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Four vertices at the corners of the target, in the order a strip draws
// them as a square.
constexpr std::uint32_t kVertices = 4;
// Corners are in units of the target side, in the order top left, top right, bottom left, bottom
// right. A strip's triangles (0,1,2) and (1,2,3) therefore cover the square.
constexpr float kCornerX[kVertices] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kCornerY[kVertices] = {0.0f, 0.0f, 1.0f, 1.0f};
// The largest vertex of any format: position with rhw, normal, point size,
// two colours and eight sets of texture coordinates.
constexpr std::uint32_t kLargestVertex = 16 + 12 + 4 + 4 + 4 + 8 * 8;

// The primitives four vertices make of each type.
std::uint32_t primitiveCount(std::uint32_t type) {
    // These counts are for exactly four vertices. A line strip makes 3 segments, a triangle list
    // uses only the first 3 vertices, and a strip or fan makes 2 triangles.
    switch (type) {
    case D3DPT_POINTLIST: return 4;
    case D3DPT_LINELIST: return 2;
    case D3DPT_LINESTRIP: return 3;
    case D3DPT_TRIANGLELIST: return 1;
    default: return 2;  // strip, fan
    }
}

void put(std::vector<std::uint8_t>& bytes, std::size_t at, const void* value, std::size_t size) {
    std::memcpy(bytes.data() + at, value, size);
}

// The four vertices of the format over the whole target, their texture
// coordinates spanning `repeats` times the texture from corner to corner.
std::vector<std::uint8_t> squareVertices(std::uint32_t fvf, float repeats) {
    const VertexLayout layout = vertexLayout(fvf);
    // The buffer is zero-filled, so anything no branch below writes stays zero. That includes the
    // position when it is neither pretransformed nor XYZ.
    std::vector<std::uint8_t> bytes(std::size_t(layout.stride) * kVertices, 0);
    const float side = float(DrawStateWarmup::kTargetSide);
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        const std::size_t at = std::size_t(v) * layout.stride;
        if (layout.pretransformed) {
            // Target pixels; depth halfway, rhw 1.
            const float position[4] = {kCornerX[v] * side, kCornerY[v] * side, 0.5f, 1.0f};
            put(bytes, at, position, sizeof position);
        } else if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) {
            // Clip space through the identity transforms.
            const float position[3] = {kCornerX[v] * 2.0f - 1.0f, 1.0f - kCornerY[v] * 2.0f, 0.5f};
            put(bytes, at, position, sizeof position);
        }
        if (layout.normalOffset >= 0) {
            // The normal faces −z, toward a viewer looking down +z through the identity view.
            const float normal[3] = {0.0f, 0.0f, -1.0f};
            put(bytes, at + std::size_t(layout.normalOffset), normal, sizeof normal);
        }
        const std::uint32_t white = 0xFFFFFFFFu;
        if (layout.diffuseOffset >= 0) put(bytes, at + std::size_t(layout.diffuseOffset), &white, 4);
        if (layout.specularOffset >= 0) put(bytes, at + std::size_t(layout.specularOffset), &white, 4);
        for (std::uint32_t set = 0; set < layout.texCoordCount; ++set) {
            const float uv[2] = {kCornerX[v] * repeats, kCornerY[v] * repeats};
            // Each set is written as two floats, 8 bytes apart. With repeats 16 the texture
            // repeats 16 times across the target.
            put(bytes, at + std::size_t(layout.texCoordOffset) + set * 8, uv, sizeof uv);
        }
    }
    return bytes;
}

}  // namespace

// Identity world, view and projection make XYZ positions reach the rasteriser as the clip-space
// values squareVertices writes.
DrawStateWarmup::DrawStateWarmup(GfxDevice& device) : device_(device) {
    const D3DMATRIX identity = identityMatrix();
    for (D3DTRANSFORMSTATETYPE transform : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        device_.setTransform(transform, &identity);
}

std::uint32_t DrawStateWarmup::run(std::span<const DrawStateKey> keys) {
    std::vector<const DrawStateKey*> order;
    for (const DrawStateKey& key : keys) order.push_back(&key);
    // Keys without a set light go first, each group keeping its order. run(key) sets light 0 but
    // nothing unsets it, so keys of a never-set light must run before any key sets one. The result
    // is the number of keys run(key) refused.
    std::stable_partition(order.begin(), order.end(), [](const DrawStateKey* key) { return !key->lightSet; });
    std::uint32_t refused = 0;
    for (const DrawStateKey* key : order) refused += run(*key) ? 0 : 1;
    return refused;
}

GfxSurface* DrawStateWarmup::target(D3DFORMAT format) {
    // operator[] adds an empty slot for a new format. A failed creation leaves the slot empty, so
    // a later key of that format tries again.
    GfxRef<GfxSurface>& surface = targets_[format];
    if (!surface) {
        GfxRef<GfxTexture> texture;
        if (device_.createTexture(kTargetSide, kTargetSide, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                  texture.put()) != D3D_OK ||
            texture->getSurfaceLevel(0, surface.put()) != D3D_OK)
            surface.reset();
    }
    return surface.get();
}

GfxSurface* DrawStateWarmup::depth(D3DFORMAT format) {
    // Cached per format in the same way as target(), including the retry after a failure.
    GfxRef<GfxSurface>& surface = depths_[format];
    if (!surface &&
        device_.createDepthStencilSurface(kTargetSide, kTargetSide, format, D3DMULTISAMPLE_NONE, 0, 0,
                                          surface.put()) != D3D_OK)
        surface.reset();
    return surface.get();
}

GfxTexture* DrawStateWarmup::texture(const DrawTextureClass& c) {
    GfxRef<GfxTexture>& texture = textures_[c];
    if (!texture) {
        // Sides of 4 texels or, not a power of two, 3; two levels when the
        // class has more than one.
        const std::uint32_t width = c.widthPow2 ? 4 : 3, height = c.heightPow2 ? 4 : 3;
        const std::uint32_t usage = c.renderTarget ? D3DUSAGE_RENDERTARGET : 0;
        // Direct3D 9 render-target textures must live in the default pool; the others use the
        // managed pool.
        const D3DPOOL pool = c.renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        if (device_.createTexture(width, height, c.mipmapped ? 2 : 1, usage, c.format, pool, texture.put()) !=
            D3D_OK)
            texture.reset();
    }
    return texture.get();
}

bool DrawStateWarmup::run(const DrawStateKey& key) {
    GfxSurface* colour = target(key.target);
    GfxSurface* depthSurface = key.depth == D3DFMT_UNKNOWN ? nullptr : depth(key.depth);
    // A key counts as refused when its target, or the depth format it asks for, cannot be created.
    // A D3DFMT_UNKNOWN depth binds no depth surface.
    if (!colour || (key.depth != D3DFMT_UNKNOWN && !depthSurface)) return false;
    if (device_.setRenderTarget(0, colour) != D3D_OK || device_.setDepthStencilSurface(depthSurface) != D3D_OK)
        return false;

    if (key.isClear()) {
        // A partial clear uses a viewport half the side each way, a quarter of the target, so the
        // device sees a clear smaller than its target.
        const std::uint32_t side = key.partial ? kTargetSide / 2 : kTargetSide;
        const D3DVIEWPORT9 viewport{0, 0, side, side, 0.0f, 1.0f};
        return device_.setViewport(&viewport) == D3D_OK &&
               device_.clear(0, nullptr, key.primitive, 0, 1.0f, 0) == D3D_OK;
    }

    GfxTexture* bound = nullptr;
    // D3DFMT_UNKNOWN binds no texture. A texture class the device cannot create refuses the key
    // before any state is set.
    if (key.texture.format != D3DFMT_UNKNOWN && !(bound = texture(key.texture))) return false;
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s)
        if (!isUniformRenderState(s)) device_.setRenderState(D3DRENDERSTATETYPE(s), key.renderStates[s]);
    for (std::uint32_t s = 0; s < kTextureStageStateCount; ++s)
        device_.setTextureStageState(0, D3DTEXTURESTAGESTATETYPE(s), key.stageStates[s]);
    for (std::uint32_t s = 0; s < kSamplerStateCount; ++s)
        device_.setSamplerState(0, D3DSAMPLERSTATETYPE(s), key.samplerStates[s]);
    device_.setTexture(0, bound);
    if (key.lightSet) {
        // Starts from the default light, so only the type and whether the direction is zero come
        // from the key.
        D3DLIGHT9 light = DeviceState::defaultLight();
        light.Type = D3DLIGHTTYPE(key.lightType);
        if (!key.lightDirection) light.Direction = {0.0f, 0.0f, 0.0f};
        device_.setLight(0, &light);
        device_.lightEnable(0, key.lightEnabled ? 1 : 0);
    }
    device_.setFVF(key.fvf);

    // Once at one texel a pixel and once with many: a device may pick its
    // filtering by whether a draw shrinks its texture.
    const std::uint32_t stride = vertexLayout(key.fvf).stride;
    // A format for which vertexLayout gives no stride cannot be drawn, so the key is refused.
    if (stride == 0) return false;
    // The second draw runs only if the first one succeeded.
    return draw(key, squareVertices(key.fvf, 1.0f), stride) && draw(key, squareVertices(key.fvf, 16.0f), stride);
}

bool DrawStateWarmup::draw(const DrawStateKey& key, const std::vector<std::uint8_t>& vertices, std::uint32_t stride) {
    const auto type = D3DPRIMITIVETYPE(key.primitive);
    const std::uint32_t count = primitiveCount(type);
    // User vertices need no buffer. Every other call copies the vertices into one shared buffer.
    if (key.call == DrawStateKey::Call::userVertices)
        return device_.drawPrimitiveUP(type, count, vertices.data(), stride) == D3D_OK;

    // The buffer holds four of the largest vertex, 4 × 104 = 416 bytes, so one buffer serves every
    // format.
    if (!vertexBuffer_ && device_.createVertexBuffer(kLargestVertex * kVertices, D3DUSAGE_WRITEONLY, 0,
                                                     D3DPOOL_MANAGED, vertexBuffer_.put()) != D3D_OK) {
        vertexBuffer_.reset();
        return false;
    }
    void* data = nullptr;
    // DISCARD is used each time because the previous key's vertices are no longer needed.
    if (vertexBuffer_->lock(0, 0, &data, D3DLOCK_DISCARD) != D3D_OK) return false;
    std::memcpy(data, vertices.data(), vertices.size());
    vertexBuffer_->unlock();
    if (device_.setStreamSource(0, vertexBuffer_.get(), 0, stride) != D3D_OK) return false;
    if (key.call == DrawStateKey::Call::vertexBuffer) return device_.drawPrimitive(type, 0, count) == D3D_OK;

    // There is one index buffer per width, filled once with 0, 1, 2, 3, so an indexed draw reads
    // the same four vertices in the same order as the other calls.
    const bool wide = key.call == DrawStateKey::Call::indices32;
    GfxRef<GfxIndexBuffer>& indices = wide ? indices32_ : indices16_;
    if (!indices) {
        const std::uint32_t size = wide ? 4 : 2;
        if (device_.createIndexBuffer(size * kVertices, D3DUSAGE_WRITEONLY, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                      D3DPOOL_MANAGED, indices.put()) != D3D_OK ||
            indices->lock(0, 0, &data, 0) != D3D_OK) {
            indices.reset();
            return false;
        }
        for (std::uint32_t i = 0; i < kVertices; ++i) {
            if (wide)
                std::memcpy(static_cast<std::uint8_t*>(data) + i * 4, &i, 4);
            else
                static_cast<std::uint16_t*>(data)[i] = std::uint16_t(i);
        }
        indices->unlock();
    }
    return device_.setIndices(indices.get()) == D3D_OK &&
           device_.drawIndexedPrimitive(type, 0, 0, kVertices, 0, count) == D3D_OK;
}
