/*
 * Keeps up to kCapacity particle quads in a fixed record pool, threaded into an active list and a
 * free list through the next_ and prev_ index arrays, so emitting or retiring a particle is a
 * constant-time relink with no allocation. init builds the pool and the device buffers. emit takes
 * the free list's front. update, or fillVertices while paused, moves the live records, retires
 * those past the box and copies the rest into staging_, setting count_. draw uploads count_ quads
 * into the dynamic vertex buffer and draws them against a fixed index buffer, while releaseBuffers
 * and createBuffer bracket a device reset.
 */
#include "graphics/ParticleManager.h"

#include <cstring>

#include "graphics/D3DObject.h"
#include "graphics/Texture.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"

ParticleManager* g_particleManager = nullptr;

namespace {
constexpr std::string_view kSource = "ParticleManager";
}  // namespace

ParticleManager::ParticleManager() = default;

ParticleManager::~ParticleManager() { releaseBuffers(); }

HRESULT ParticleManager::init() {
    // Both lists and the live count restart, so a second init returns every record to the free
    // list; the record and staging arrays are allocated on the first call only and reused
    // afterwards.
    active_ = List();
    free_ = List();
    live_ = 0;
    if (!records_) records_ = std::make_unique<ParticleQuad[]>(kCapacity);
    // Records join the free list in index order, so the first emit takes record 0 and the next
    // takes record 1.
    for (std::int32_t i = 0; i < std::int32_t(kCapacity); ++i) pushBack(free_, i);
    if (!staging_) staging_ = std::make_unique<ParticleQuad[]>(kCapacity);
    material_ = D3DMATERIAL9{};
    const HRESULT hr = createBuffer();
    // count_ is zeroed so that a draw before the first update uploads nothing; a buffer failure is
    // returned, but the pool stays usable.
    count_ = 0;
    return hr;
}

HRESULT ParticleManager::createBuffer() {
    GfxDevice* device = g_d3dDevice;
    if (!device) return E_FAIL;
    vertexBuffer_ = GfxRef<GfxVertexBuffer>();
    indexBuffer_ = GfxRef<GfxIndexBuffer>();
    HRESULT result = S_OK;
    // Both buffers are write-only and dynamic in the default pool, which is why they are dropped
    // before a device reset and built again here afterwards.
    HRESULT hr = device->createVertexBuffer(kVertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kParticleFvf,
                                            D3DPOOL_DEFAULT, vertexBuffer_.put());
    // The failure is logged and kept as the result, but the index buffer is still attempted; the
    // first failure is the code returned.
    if (FAILED(hr)) {
        logFailure(kSource, 164, hr);
        result = hr;
    }
    hr = device->createIndexBuffer(kIndexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                   D3DPOOL_DEFAULT, indexBuffer_.put());
    if (FAILED(hr)) {
        logFailure(kSource, 168, hr);
        if (SUCCEEDED(result)) result = hr;
    }
    void* data = nullptr;
    // Without an index buffer the lock counts as an invalid call and goes through the same
    // log-and-result path.
    hr = indexBuffer_ ? indexBuffer_->lock(0, kIndexBufferBytes, &data, D3DLOCK_DISCARD) : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        logFailure(kSource, 172, hr);
        if (SUCCEEDED(result)) result = hr;
    } else {
        auto* out = static_cast<std::uint16_t*>(data);
        // Quad i uses vertices 4i to 4i+3 as two triangles sharing one edge; quad 2 gets
        // 8,9,10,10,9,11. The highest vertex, 3999, fits a 16-bit index.
        for (std::uint32_t i = 0; i < kCapacity; ++i) {
            const auto base = static_cast<std::uint16_t>(4 * i);
            const std::uint16_t quad[6] = {base, std::uint16_t(base + 1), std::uint16_t(base + 2),
                                           std::uint16_t(base + 2), std::uint16_t(base + 1), std::uint16_t(base + 3)};
            std::memcpy(out + 6 * i, quad, sizeof quad);
        }
        indexBuffer_->unlock();
    }
    device->setIndices(indexBuffer_.get());
    device->setStreamSource(0, vertexBuffer_.get(), 0, sizeof(ParticleVertex));
    // A draw without buffers says so once more after each creation.
    missingLogged_ = false;
    return result;
}

void ParticleManager::releaseBuffers() {
    GfxDevice* device = g_d3dDevice;
    if (device && (vertexBuffer_ || indexBuffer_)) {
        // The device's own references would keep them through a reset.
        device->setStreamSource(0, nullptr, 0, 0);
        device->setIndices(nullptr);
    }
    vertexBuffer_ = GfxRef<GfxVertexBuffer>();
    indexBuffer_ = GfxRef<GfxIndexBuffer>();
}

// Width and height are read only when a particle is emitted, so a new size affects later
// particles, not live ones.
void ParticleManager::setTexture(const std::shared_ptr<Texture>& texture, float width, float height) {
    texture_ = texture;
    width_ = width;
    height_ = height;
}

// Appends at the tail; when the list is empty (tail -1), the index also becomes the head. Its own
// links are overwritten, so stale entries need no clearing.
void ParticleManager::pushBack(List& list, std::int32_t index) {
    next_[index] = -1;
    prev_[index] = list.tail;
    if (list.tail >= 0)
        next_[list.tail] = index;
    else
        list.head = index;
    list.tail = index;
}

// Joins the neighbours of index and moves head or tail when index was at an end. Index must be in
// list, and its own next_/prev_ entries stay stale until the next pushBack.
void ParticleManager::unlink(List& list, std::int32_t index) {
    const std::int32_t before = prev_[index], after = next_[index];
    if (before >= 0)
        next_[before] = after;
    else
        list.head = after;
    if (after >= 0)
        prev_[after] = before;
    else
        list.tail = before;
}

void ParticleManager::emit(float x, float y, float z) {
    const std::int32_t index = free_.head;
    // With all records live, the request is dropped silently and live_ stays at kCapacity.
    if (index < 0) return;
    unlink(free_, index);
    records_[index].setup(x, y, z, width_, height_, orientation_);
    // Appending at the tail keeps the active list in emission order, which is the order update
    // stages and draw renders.
    pushBack(active_, index);
    ++live_;
}

void ParticleManager::clear() {
    while (active_.head >= 0) {
        const std::int32_t index = active_.head;
        unlink(active_, index);
        pushBack(free_, index);
    }
    live_ = 0;
}

namespace {
// Whether a coordinate moving along `Dir` (+1, -1; 0 still) has reached its
// wall. Written as negated comparisons so that a NaN coordinate leaves too
// instead of holding its record for ever.
template <int Dir>
bool reached(float c, float min, float max) {
    // With max 100 and a positive direction, a coordinate of 100 leaves and 99.5 stays.
    if constexpr (Dir > 0) return !(c < max);
    else if constexpr (Dir < 0) return !(c > min);
    else return false;
}
}  // namespace

// One loop per direction code: each tests only the walls the common
// velocity can reach; standing still tests all six.
template <int X, int Y, int Z>
void ParticleManager::updateAlong() {
    const Vec3 v = velocity_, lo = min_, hi = max_;
    std::int32_t index = active_.head;
    while (index >= 0) {
        // The successor is read first because unlink and pushBack rewrite next_[index] so that it
        // points into the free list.
        const std::int32_t after = next_[index];
        ParticleQuad& quad = records_[index];
        quad.move(v.x, v.y, v.z);
        // Only the first vertex decides, so a quad can stand partly beyond a wall until that
        // corner crosses it.
        const ParticleVertex& p = quad.v[0];
        bool leaves;
        if constexpr (X == 0 && Y == 0 && Z == 0) {
            // Standing still, a record leaves when that vertex lies on or outside the open box on
            // any axis; for example, x equal to lo.x leaves.
            leaves = !(p.x > lo.x && p.x < hi.x) || !(p.y > lo.y && p.y < hi.y) || !(p.z > lo.z && p.z < hi.z);
        } else {
            leaves = reached<X>(p.x, lo.x, hi.x) || reached<Y>(p.y, lo.y, hi.y) || reached<Z>(p.z, lo.z, hi.z);
        }
        if (leaves) {
            unlink(active_, index);
            pushBack(free_, index);
            --live_;
        } else {
            // count_ cannot pass kCapacity, because each live record is visited once.
            staging_[count_++] = quad;
        }
        index = after;
    }
}

// Velocity (0, -2, 0.5) selects kLoops[1][2][0], which is updateAlong<0, -1, 1>: y is tested only
// against min_, z only against max_, and x not at all.
void ParticleManager::update() {
    count_ = 0;
    if (!records_ || !staging_) return;
    // Sign to table index: 2 gives 0, 0 gives 1, -0.5 gives 2. A NaN fails both comparisons and
    // picks the still column.
    auto dir = [](float s) { return s > 0.0f ? 0 : s < 0.0f ? 2 : 1; };
    using Loop = void (ParticleManager::*)();
    // [x][y][z], each 0 for +, 1 for still, 2 for -.
    static constexpr Loop kLoops[3][3][3] = {
        {{&ParticleManager::updateAlong<1, 1, 1>, &ParticleManager::updateAlong<1, 1, 0>,
          &ParticleManager::updateAlong<1, 1, -1>},
         {&ParticleManager::updateAlong<1, 0, 1>, &ParticleManager::updateAlong<1, 0, 0>,
          &ParticleManager::updateAlong<1, 0, -1>},
         {&ParticleManager::updateAlong<1, -1, 1>, &ParticleManager::updateAlong<1, -1, 0>,
          &ParticleManager::updateAlong<1, -1, -1>}},
        {{&ParticleManager::updateAlong<0, 1, 1>, &ParticleManager::updateAlong<0, 1, 0>,
          &ParticleManager::updateAlong<0, 1, -1>},
         {&ParticleManager::updateAlong<0, 0, 1>, &ParticleManager::updateAlong<0, 0, 0>,
          &ParticleManager::updateAlong<0, 0, -1>},
         {&ParticleManager::updateAlong<0, -1, 1>, &ParticleManager::updateAlong<0, -1, 0>,
          &ParticleManager::updateAlong<0, -1, -1>}},
        {{&ParticleManager::updateAlong<-1, 1, 1>, &ParticleManager::updateAlong<-1, 1, 0>,
          &ParticleManager::updateAlong<-1, 1, -1>},
         {&ParticleManager::updateAlong<-1, 0, 1>, &ParticleManager::updateAlong<-1, 0, 0>,
          &ParticleManager::updateAlong<-1, 0, -1>},
         {&ParticleManager::updateAlong<-1, -1, 1>, &ParticleManager::updateAlong<-1, -1, 0>,
          &ParticleManager::updateAlong<-1, -1, -1>}},
    };
    (this->*kLoops[dir(velocity_.x)][dir(velocity_.y)][dir(velocity_.z)])();
}

void ParticleManager::fillVertices() {
    count_ = 0;
    if (!records_ || !staging_) return;
    // Uses the same order and staging as update, without moving or retiring anything, so live_ is
    // unchanged.
    for (std::int32_t i = active_.head; i >= 0; i = next_[i]) staging_[count_++] = records_[i];
}

HRESULT ParticleManager::draw() {
    GfxDevice* device = g_d3dDevice;
    D3DObject* d3d = g_d3dObject;
    if (!texture_ || !device || !d3d) return S_OK;
    // Render mode, material, buffers, texture, blend and world are all applied before the count
    // check, so an empty frame still leaves this pass's state on the device.
    d3d->setRenderMode(3);
    device->setMaterial(&material_);
    device->setIndices(indexBuffer_.get());
    device->setStreamSource(0, vertexBuffer_.get(), 0, sizeof(ParticleVertex));
    d3d->bindTexture(texture_->getD3DTexture(), texture_->getTag());
    d3d->setBlendMode(2);
    d3d->setTranslation(0.0f, 0.0f, 0.0f);
    d3d->applyWorld();
    if (count_ == 0) return S_OK;
    if (!vertexBuffer_ || !indexBuffer_) {
        // Their creation failed (and was logged): nothing to draw into.
        if (!missingLogged_) {
            missingLogged_ = true;
            logFailure(kSource, 260, D3DERR_INVALIDCALL);
        }
        return S_OK;
    }
    void* data = nullptr;
    // Only count_ quads are locked, with discard; count_ ≤ kCapacity keeps this within
    // kVertexBufferBytes.
    HRESULT hr = vertexBuffer_->lock(0, count_ * sizeof(ParticleQuad), &data, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        logFailure(kSource, 260, hr);
        return hr;
    }
    std::memcpy(data, staging_.get(), count_ * sizeof(ParticleQuad));
    vertexBuffer_->unlock();
    // Each quad takes four vertices and two triangles, so 10 staged quads draw 40 vertices as 20
    // triangles from the first 60 indices.
    hr = device->drawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, count_ * 4, 0, count_ * 2);
    if (FAILED(hr)) logFailure(kSource, 267, hr);
    return hr;
}
