/*
 * Emulates a Direct3D 9 style adapter and device in memory, recording each call and its formatted
 * arguments in a RecordingBackend instead of drawing anything. The backend installs an adapter
 * factory, and the adapter's createDevice makes a RecordingDevice. The device creates surfaces,
 * textures and buffers, and each one registers in the device's live set and in the backend's
 * per-pool count. Most calls follow one order: log the call, take any fault planned in
 * backend_.faults, validate, then change state, so a refused call still appears in the log. Clears
 * and draws can copy the device state and vertex bytes into frame steps, draw-state keys and draw
 * records held by the backend. When a device is destroyed first, its remaining resources are
 * orphaned, and after that only release and unlock keep working.
 */
#include "platform/gfx/RecordingDevice.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/TextureLevels.h"

// ---------------------------------------------------------------------------
// Formatting of logged arguments.

namespace {

// Formats an unsigned value as uppercase hex with a 0x prefix, so 255 gives "0xFF". Sixteen chars
// hold "0x", eight digits and the terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// %g drops trailing zeros, so 1.0f logs as "1" and 0.5f as "0.5". The float is widened to double
// because varargs require it.
std::string num(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Logs a colour as "(r, g, b, a)", with each channel in %g form.
std::string colourText(const D3DCOLORVALUE& c) {
    return "(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
}

std::string vectorText(const D3DVECTOR& v) { return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")"; }

// Flattens the matrix row by row into sixteen comma-separated entries inside square brackets.
std::string matrixText(const D3DMATRIX& m) {
    std::string text = "[";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Puts a separator before every entry except the first one (row 0, column 0).
            if (r || c) text += ", ";
            text += num(m.m[r][c]);
        }
    return text + "]";
}

// Gives a one-line summary such as "640x480 <format> windowed 1 depth 1 <format> refresh 0
// interval 0x..." for the CreateDevice and Reset log entries.
std::string parametersText(const D3DPRESENT_PARAMETERS& p) {
    return std::to_string(p.BackBufferWidth) + "x" + std::to_string(p.BackBufferHeight) + " " +
           formatName(p.BackBufferFormat) + " windowed " + std::to_string(p.Windowed) + " depth " +
           std::to_string(p.EnableAutoDepthStencil) + " " + formatName(p.AutoDepthStencilFormat) + " refresh " +
           std::to_string(p.FullScreen_RefreshRateInHz) + " interval " + hex(p.PresentationInterval);
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources. Each belongs to one device; when the device goes first, the
// resource is orphaned: its calls fail and only release remains.

class RecordingResource {
public:
    // `counted`: made by the caller (not the device's own back buffer or
    // depth buffer), so it counts among the live resources and gives its
    // video memory back when it goes.
    RecordingResource(RecordingDevice* device, D3DPOOL pool, std::uint64_t bytes, std::string name,
                      bool counted = true)
        : device_(device),
          backend_(&device->backend()),
          pool_(pool),
          bytes_(counted && countsAsVideoMemory(pool) ? bytes : 0),
          name_(std::move(name)),
          counted_(counted) {
        // The backend's per-pool count is what liveResources reads, and Reset uses it to refuse
        // while any default-pool object is alive.
        if (counted_) backend_->countResource(pool_, +1);
        // Registers with the device so its destructor can orphan this resource if the device is
        // destroyed first.
        device_->track(this);
    }
    // The backend count drops even for an orphaned resource, because backend_ was copied at
    // construction. forget is skipped once device_ is null.
    virtual ~RecordingResource() {
        if (counted_) backend_->countResource(pool_, -1);
        if (device_) device_->forget(this, bytes_);
    }
    // Called only from the device destructor. Afterwards lock and create-level calls return
    // D3DERR_INVALIDCALL.
    void orphan() { device_ = nullptr; }
    const std::string& name() const { return name_; }

protected:
    RecordingDevice* device_;
    // Kept separately from device_ so that logging, fault taking and counting still work after
    // orphan() clears device_.
    RecordingBackend* backend_;
    D3DPOOL pool_;
    // Video memory reserved for this object, which forget hands back. It is zero for uncounted
    // objects and for pools that do not count as video memory.
    std::uint64_t bytes_;
    std::string name_;
    // False for the device's own back buffer and depth buffer. Those are left out of the live
    // counts and are not charged here.
    bool counted_;
};

class RecordingTexture;

// A surface either owns its pixel bytes or points into one level of a texture. Only one lock may
// be open at a time.
class RecordingSurface : public GfxSurface, public RecordingResource {
public:
    // A surface with its own storage (back buffer, depth surface).
    RecordingSurface(RecordingDevice* device, std::string name, const D3DSURFACE_DESC& desc, bool counted = true)
        : RecordingResource(device, desc.Pool, levelBytes(desc.Format, desc.Width, desc.Height), std::move(name),
                            counted),
          desc_(desc),
          own_(isDepthFormat(desc.Format) ? 0 : levelBytes(desc.Format, desc.Width, desc.Height)) {}
    // A level of a texture, sharing its storage and keeping it alive.
    RecordingSurface(RecordingDevice* device, std::string name, const D3DSURFACE_DESC& desc, GfxTexture* texture,
                     std::vector<std::uint8_t>* storage)
        : RecordingResource(device, desc.Pool, 0, std::move(name)),
          desc_(desc),
          container_(texture),
          shared_(storage) {}

    // Surfaces take no planned faults, so getDesc only copies the stored description and refuses a
    // null output.
    HRESULT getDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }
    // The call is logged before any check. A null output, an orphaned surface, a second lock
    // before unlock, or a depth format are each refused.
    HRESULT lockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, std::uint32_t flags) override {
        backend_->log("LockRect", name_ + ", " + hex(flags));
        if (!locked || !device_ || locked_ || isDepthFormat(desc_.Format)) return D3DERR_INVALIDCALL;
        std::uint64_t offset = 0;
        // lockedRectOffset gives the byte offset of the rectangle's first pixel, or fails for a
        // rectangle it rejects.
        if (!lockedRectOffset(desc_.Format, desc_.Width, desc_.Height, rect, offset)) return D3DERR_INVALIDCALL;
        // The pitch is that of the full surface width even for a sub-rectangle, so the caller
        // steps rows through the whole surface.
        locked->Pitch = std::int32_t(rowPitch(desc_.Format, desc_.Width));
        locked->pBits = storage().data() + offset;
        locked_ = true;
        return D3D_OK;
    }
    HRESULT unlockRect() override {
        backend_->log("UnlockRect", name_);
        // An unlock without a matching lock is refused, which keeps locked_ a simple on/off flag.
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        return D3D_OK;
    }

    const D3DSURFACE_DESC& desc() const { return desc_; }
    // Level surfaces of a texture read and write the texture's own level bytes, so a lock through
    // either one sees the same pixels.
    std::vector<std::uint8_t>& storage() { return shared_ ? *shared_ : own_; }

    // Fills a rectangle (already clipped) with a colour.
    void fill(const D3DRECT& r, D3DCOLOR colour) {
        // Depth surfaces have no storage, and block-compressed formats encode blocks rather than
        // single pixels, so neither gets a per-pixel write.
        if (isDepthFormat(desc_.Format) || isBlockCompressed(desc_.Format)) return;
        std::vector<std::uint8_t>& bytes = storage();
        const std::uint32_t size = bitsPerPixel(desc_.Format) / 8;
        const std::uint32_t pitch = rowPitch(desc_.Format, desc_.Width);
        // The colour is encoded once for the format, and each pixel is then written low byte
        // first. For example, with 4-byte pixels, pixel 0x11223344 is stored as 44 33 22 11.
        const std::uint32_t pixel = encodePixel(desc_.Format, colour);
        // The byte index is y*pitch + x*size + b. With pitch 256 and 4-byte pixels, pixel (2, 1)
        // occupies bytes 264 to 267.
        for (std::int32_t y = r.y1; y < r.y2; ++y)
            for (std::int32_t x = r.x1; x < r.x2; ++x)
                for (std::uint32_t b = 0; b < size; ++b)
                    bytes[std::uint64_t(y) * pitch + std::uint64_t(x) * size + b] = std::uint8_t(pixel >> (8 * b));
    }

private:
    D3DSURFACE_DESC desc_;
    // Holds a reference to the owning texture, so the level storage that shared_ points into stays
    // alive as long as this surface does.
    GfxRef<GfxTexture> container_;
    // Empty for depth surfaces and for texture levels.
    std::vector<std::uint8_t> own_;
    // Null unless this surface is a texture level. When set, storage() uses it instead of own_.
    std::vector<std::uint8_t>* shared_ = nullptr;
    bool locked_ = false;
};

// Holds every mip level in a TextureLevels object, which answers descriptions, locks and per-level
// storage.
class RecordingTexture : public GfxTexture, public RecordingResource {
public:
    RecordingTexture(RecordingDevice* device, std::string name, std::uint32_t width, std::uint32_t height,
                     std::uint32_t levels, std::uint32_t usage, D3DFORMAT format, D3DPOOL pool, std::uint64_t bytes)
        : RecordingResource(device, pool, bytes, std::move(name)),
          levels_(width, height, levels, usage, format, pool, true) {}

    std::uint32_t getLevelCount() override { return levels_.count(); }
    HRESULT getLevelDesc(std::uint32_t level, D3DSURFACE_DESC* desc) override { return levels_.getDesc(level, desc); }
    // The rectangle is logged when given, so the log shows which part of the level the caller
    // locked. The order is log, planned fault, orphan check, then lock.
    HRESULT lockRect(std::uint32_t level, D3DLOCKED_RECT* locked, const D3DRECT* rect,
                     std::uint32_t flags) override {
        // A rectangle locked is named: a lock sends what it covers.
        const std::string part = rect ? "(" + std::to_string(rect->x1) + ", " + std::to_string(rect->y1) + ")-(" +
                                            std::to_string(rect->x2) + ", " + std::to_string(rect->y2) + "), "
                                      : std::string();
        backend_->log("LockRect", name_ + ", " + std::to_string(level) + ", " + part + hex(flags));
        if (HRESULT fault = backend_->faults.take("LockRect"); FAILED(fault)) return fault;
        if (!device_) return D3DERR_INVALIDCALL;
        return levels_.lock(level, locked, rect, flags);
    }
    // Unlocking has no fault or orphan check, so a lock taken before the device went can still be
    // closed.
    HRESULT unlockRect(std::uint32_t level) override {
        backend_->log("UnlockRect", name_ + ", " + std::to_string(level));
        return levels_.unlock(level);
    }
    // Each call builds a new surface object over the level's bytes, and the caller owns that
    // reference.
    HRESULT getSurfaceLevel(std::uint32_t level, GfxSurface** surface) override {
        backend_->log("GetSurfaceLevel", name_ + ", " + std::to_string(level));
        if (HRESULT fault = backend_->faults.take("GetSurfaceLevel"); FAILED(fault)) return fault;
        if (!device_ || !levels_.has(level) || !surface) return D3DERR_INVALIDCALL;
        *surface = new RecordingSurface(device_, name_ + ".level" + std::to_string(level), levels_.desc(level), this,
                                        &levels_.bytes(level));
        return D3D_OK;
    }

private:
    TextureLevels levels_;
};

namespace {

// The storage and lock rules shared by vertex and index buffers.
class BufferStore {
public:
    // The vector value-initialises its bytes, so a fresh buffer reads as zeros.
    explicit BufferStore(std::uint32_t length) : bytes_(length) {}
    // Locks nest: each successful lock raises the count and needs its own unlock. This differs
    // from surfaces, which allow only one lock.
    HRESULT lock(std::uint32_t offset, std::uint32_t size, void** data) {
        // bufferLockRange decides whether offset and size fit inside the buffer's length. The
        // pointer returned starts at the offset.
        if (!data || !bufferLockRange(offset, size, bytes_.size())) return D3DERR_INVALIDCALL;
        *data = bytes_.data() + offset;
        ++locks_;
        return D3D_OK;
    }
    HRESULT unlock() {
        // An unlock with no open lock is refused, so the count never drops below zero.
        if (locks_ == 0) return D3DERR_INVALIDCALL;
        --locks_;
        return D3D_OK;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int locks_ = 0;
};

// Produces the lock log text, such as "vertexbuffer#1, 0, 64, 0x0".
std::string lockText(const std::string& name, std::uint32_t offset, std::uint32_t size, std::uint32_t flags) {
    return name + ", " + std::to_string(offset) + ", " + std::to_string(size) + ", " + hex(flags);
}

}  // namespace

// What vertex and index buffers share: the description, the storage with
// its lock rules, and the logging of locks.
template <class Interface, class Desc>
class RecordingBuffer : public Interface, public RecordingResource {
public:
    // Charges desc.Size bytes to the buffer's pool and sizes the store to match.
    RecordingBuffer(RecordingDevice* device, std::string name, const Desc& desc)
        : RecordingResource(device, desc.Pool, desc.Size, std::move(name)), desc_(desc), store_(desc.Size) {}
    HRESULT getDesc(Desc* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }
    // Logs first, then takes a planned fault, then refuses when orphaned, and only then checks the
    // range.
    HRESULT lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
        backend_->log("Lock", lockText(name_, offset, size, flags));
        if (HRESULT fault = backend_->faults.take("Lock"); FAILED(fault)) return fault;
        if (!device_) return D3DERR_INVALIDCALL;
        return store_.lock(offset, size, data);
    }
    // Unlock only logs and updates the count, so it also works after the device is gone.
    HRESULT unlock() override {
        backend_->log("Unlock", name_);
        return store_.unlock();
    }
    // The draw calls read vertex and index data directly from these bytes.
    const std::vector<std::uint8_t>& bytes() const { return store_.bytes(); }

protected:
    Desc desc_;
    BufferStore store_;
};

using RecordingVertexBuffer = RecordingBuffer<GfxVertexBuffer, D3DVERTEXBUFFER_DESC>;

class RecordingIndexBuffer : public RecordingBuffer<GfxIndexBuffer, D3DINDEXBUFFER_DESC> {
public:
    using RecordingBuffer::RecordingBuffer;
    // Only D3DFMT_INDEX32 counts as 32-bit; every other format is read as 16-bit indices.
    bool index32() const { return desc_.Format == D3DFMT_INDEX32; }
};

namespace {

// The log's name of a surface, texture or buffer the caller passes.
template <class Resource>
std::string nameOf(Resource* resource) {
    // Names a resource made by this file for the log. A null pointer logs as "null".
    return resource ? dynamic_cast<RecordingResource*>(resource)->name() : "null";
}

}  // namespace

// ---------------------------------------------------------------------------
// Faults and the backend.

void GfxFaults::failNext(const std::string& method, HRESULT result, int times) {
    // Replaces any earlier plan for the same method. The next `times` calls of that method return
    // `result`.
    plans_[method] = {result, times};
}

// A count of -1 never reaches zero in take, so the method fails on every call.
void GfxFaults::failAlways(const std::string& method, HRESULT result) { plans_[method] = {result, -1}; }

void GfxFaults::clear() { plans_.clear(); }

// Returns S_OK when there is no plan or the count has run out. Otherwise it returns the planned
// result and counts down positive counts. For example, after failNext("Present", E, 2), the next
// two takes give E and the third gives S_OK.
HRESULT GfxFaults::take(const std::string& method) {
    auto it = plans_.find(method);
    if (it == plans_.end() || it->second.times == 0) return S_OK;
    if (it->second.times > 0) --it->second.times;
    return it->second.result;
}

// Saves the factory that was installed before and installs this backend's own, so every adapter
// created while this backend lives records into it.
RecordingBackend::RecordingBackend(AdapterSurvey survey_)
    : survey(std::move(survey_)), previous_(GfxAdapter::factory()) {
    GfxAdapter::setFactory(adapterFactory());
}

// What was installed before, not OpenGL: a backend made inside another's
// life (a headless run in a test) leaves the outer one working.
RecordingBackend::~RecordingBackend() { GfxAdapter::setFactory(std::move(previous_)); }

// The lambda captures this, so adapters it makes refer to this backend. Each call logs
// Direct3DCreate9, then returns nullptr when refuseAdapter is set.
GfxAdapter::Factory RecordingBackend::adapterFactory() {
    return [this]() -> GfxAdapter* {
        log("Direct3DCreate9", "");
        if (refuseAdapter) return nullptr;
        return new RecordingAdapter(*this);
    };
}

// The flag stays set until a device is constructed or reset. Until then testCooperativeLevel
// reports D3DERR_DEVICENOTRESET and present reports D3DERR_DEVICELOST.
void RecordingBackend::loseDevice() { lost_ = true; }

// Returns every recorded call as text, in the order the calls were made.
std::vector<std::string> RecordingBackend::callTexts() const {
    std::vector<std::string> texts;
    for (const auto& call : calls_) texts.push_back(call.text());
    return texts;
}

// Keeps only calls whose method name matches exactly, in their original order.
std::vector<std::string> RecordingBackend::callsOf(const std::string& method) const {
    std::vector<std::string> texts;
    for (const auto& call : calls_)
        if (call.method == method) texts.push_back(call.text());
    return texts;
}

// A pool that has never held a counted resource reads as zero without adding a map entry.
std::uint32_t RecordingBackend::liveResources(D3DPOOL pool) const {
    auto it = live_.find(pool);
    return it == live_.end() ? 0 : std::uint32_t(it->second);
}

void RecordingBackend::log(std::string method, std::string arguments) {
    calls_.push_back({std::move(method), std::move(arguments)});
}

// The first use of a pool creates its entry, starting from zero.
void RecordingBackend::countResource(D3DPOOL pool, int delta) { live_[pool] += delta; }

// Each kind has its own counter starting at 1, so names run "texture#1", "texture#2" and so on.
// The counters are never reset.
std::string RecordingBackend::nameObject(const char* kind) {
    return std::string(kind) + "#" + std::to_string(++nextId_[kind]);
}

// ---------------------------------------------------------------------------
// The adapter.

RecordingAdapter::RecordingAdapter(RecordingBackend& backend) : SurveyedAdapter(backend.survey), backend_(backend) {
    // Registers with the backend for as long as the adapter lives; the destructor detaches it.
    backend_.attach(this);
}

RecordingAdapter::~RecordingAdapter() { backend_.detach(this); }

HRESULT RecordingAdapter::getAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                               D3DADAPTER_IDENTIFIER9* identifier) {
    backend_.log("GetAdapterIdentifier", std::to_string(adapter) + ", " + std::to_string(flags));
    if (HRESULT fault = backend_.faults.take("GetAdapterIdentifier"); FAILED(fault)) return fault;
    // Only adapter 0 exists, and its identifier comes straight from the survey.
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    *identifier = survey_.identifier;
    return D3D_OK;
}

// Each check below logs, takes a planned fault, and then lets SurveyedAdapter answer from the
// survey.
HRESULT RecordingAdapter::getDeviceCaps(std::uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    backend_.log("GetDeviceCaps", std::to_string(adapter) + ", " + std::to_string(type));
    if (HRESULT fault = backend_.faults.take("GetDeviceCaps"); FAILED(fault)) return fault;
    return SurveyedAdapter::getDeviceCaps(adapter, type, caps);
}

// Returns a count rather than an HRESULT, so no fault can be planned for it. It is only logged.
std::uint32_t RecordingAdapter::getAdapterModeCount(std::uint32_t adapter, D3DFORMAT format) {
    backend_.log("GetAdapterModeCount", std::to_string(adapter) + ", " + formatName(format));
    return SurveyedAdapter::getAdapterModeCount(adapter, format);
}

HRESULT RecordingAdapter::enumAdapterModes(std::uint32_t adapter, D3DFORMAT format, std::uint32_t mode,
                                           D3DDISPLAYMODE* displayMode) {
    backend_.log("EnumAdapterModes", std::to_string(adapter) + ", " + formatName(format) + ", " + std::to_string(mode));
    if (HRESULT fault = backend_.faults.take("EnumAdapterModes"); FAILED(fault)) return fault;
    return SurveyedAdapter::enumAdapterModes(adapter, format, mode, displayMode);
}

HRESULT RecordingAdapter::checkDeviceType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                          D3DFORMAT backBufferFormat, std::int32_t windowed) {
    backend_.log("CheckDeviceType", std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                                        formatName(displayFormat) + ", " + formatName(backBufferFormat) + ", " +
                                        std::to_string(windowed));
    if (HRESULT fault = backend_.faults.take("CheckDeviceType"); FAILED(fault)) return fault;
    return SurveyedAdapter::checkDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
}

HRESULT RecordingAdapter::checkDeviceFormat(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            std::uint32_t usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    backend_.log("CheckDeviceFormat", std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                                          formatName(adapterFormat) + ", " + hex(usage) + ", " +
                                          std::to_string(resourceType) + ", " + formatName(checkFormat));
    if (HRESULT fault = backend_.faults.take("CheckDeviceFormat"); FAILED(fault)) return fault;
    return SurveyedAdapter::checkDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
}

HRESULT RecordingAdapter::checkDepthStencilMatch(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    backend_.log("CheckDepthStencilMatch", std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                                               formatName(adapterFormat) + ", " + formatName(renderTargetFormat) +
                                               ", " + formatName(depthStencilFormat));
    if (HRESULT fault = backend_.faults.take("CheckDepthStencilMatch"); FAILED(fault)) return fault;
    return SurveyedAdapter::checkDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat,
                                                   depthStencilFormat);
}

HRESULT RecordingAdapter::checkDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                     std::int32_t windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                                     std::uint32_t* qualityLevels) {
    backend_.log("CheckDeviceMultiSampleType", std::to_string(adapter) + ", " + std::to_string(type) + ", " +
                                                   formatName(surfaceFormat) + ", " + std::to_string(windowed) + ", " +
                                                   std::to_string(multiSampleType));
    if (HRESULT fault = backend_.faults.take("CheckDeviceMultiSampleType"); FAILED(fault)) return fault;
    return SurveyedAdapter::checkDeviceMultiSampleType(adapter, type, surfaceFormat, windowed, multiSampleType,
                                                       qualityLevels);
}

HRESULT RecordingAdapter::createDevice(std::uint32_t adapter, D3DDEVTYPE type, Window* focusWindow,
                                       std::uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                       GfxDevice** device) {
    backend_.log("CreateDevice", std::to_string(adapter) + ", " + std::to_string(type) + ", " + hex(behaviorFlags) +
                                     ", " + (parameters ? parametersText(*parameters) : std::string("null")));
    // The output pointer is checked and cleared before a planned fault is taken, so the caller
    // sees null on every failure that follows.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (HRESULT fault = backend_.faults.take("CreateDevice"); FAILED(fault)) return fault;
    if (HRESULT valid = validateCreation(adapter, type, focusWindow, behaviorFlags, parameters); FAILED(valid))
        return valid;
    // Charges one back buffer, plus a depth buffer of the same size when one is requested,
    // whatever BackBufferCount is. For example, 4 bytes per pixel at 640x480 gives 1,228,800 bytes
    // per buffer, and 2,457,600 bytes with depth.
    const std::uint64_t needed = levelBytes(parameters->BackBufferFormat, parameters->BackBufferWidth,
                                            parameters->BackBufferHeight) +
                                 (parameters->EnableAutoDepthStencil
                                      ? levelBytes(parameters->AutoDepthStencilFormat, parameters->BackBufferWidth,
                                                   parameters->BackBufferHeight)
                                      : 0);
    // Compares against the survey's total texture memory, not against what is still free.
    if (needed > survey_.totalTextureMemory) return D3DERR_OUTOFVIDEOMEMORY;
    *device = new RecordingDevice(*this, focusWindow, behaviorFlags, *parameters);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// The device.

RecordingDevice::RecordingDevice(RecordingAdapter& adapter, Window* focusWindow, std::uint32_t behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& parameters)
    : StatefulDevice(adapter, behaviorFlags, parameters), backend_(adapter.backend()), focusWindow_(focusWindow) {
    // An unknown back-buffer format takes the desktop format from the survey.
    if (parameters_.BackBufferFormat == D3DFMT_UNKNOWN) parameters_.BackBufferFormat = adapter.survey().desktop.Format;
    // A count of zero means one back buffer.
    if (parameters_.BackBufferCount == 0) parameters_.BackBufferCount = 1;
    createBackBuffer();
    // A new device starts out not lost, even if loseDevice was called before.
    backend_.setLost(false);
    backend_.attach(this);
}

RecordingDevice::~RecordingDevice() {
    backend_.detach(this);
    // Dropping the state's references first lets resources held only by that state be destroyed
    // while device_ is still set. Their forget calls then remove them from live_ before the loop
    // below runs.
    state_ = DeviceState{};
    backBuffer_.reset();
    autoDepth_.reset();
    // Anything the caller still holds is cut loose, so its later release does not call back into
    // this destroyed device.
    for (RecordingResource* resource : live_) resource->orphan();
}

void RecordingDevice::createBackBuffer() {
    // Releases the old surfaces before the new ones are made, so a reset replaces them rather than
    // keeping both.
    backBuffer_.reset();
    autoDepth_.reset();
    // Uncounted (false): the back buffer and automatic depth buffer stay out of the live counts,
    // so they never block Reset themselves.
    auto* backBuffer = new RecordingSurface(this, "backbuffer", backBufferDesc(), false);
    adoptBackBuffer(backBuffer, parameters_.EnableAutoDepthStencil
                                    ? new RecordingSurface(this, "depthbuffer", autoDepthDesc(), false)
                                    : nullptr);
}

// Called from a resource's destructor. The bytes are zero for uncounted objects and non-video
// pools, so only reserved memory is returned.
void RecordingDevice::forget(RecordingResource* resource, std::uint64_t bytes) {
    live_.erase(resource);
    freeMemory(bytes);
}

HRESULT RecordingDevice::injected(const char* method) { return backend_.faults.take(method); }

HRESULT RecordingDevice::testCooperativeLevel() {
    backend_.log("TestCooperativeLevel", "");
    if (HRESULT fault = injected("TestCooperativeLevel"); FAILED(fault)) return fault;
    // Reports D3DERR_DEVICENOTRESET while the backend is marked lost, and D3D_OK otherwise.
    return backend_.deviceLost() ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT RecordingDevice::reset(D3DPRESENT_PARAMETERS* parameters) {
    backend_.log("Reset", parameters ? parametersText(*parameters) : std::string("null"));
    if (HRESULT fault = injected("Reset"); FAILED(fault)) return fault;
    // As Direct3D 9: no reset while a default-pool object is alive or the
    // caller still holds the back buffer or the automatic depth surface, so
    // that a missed release shows.
    if (backend_.liveResources(D3DPOOL_DEFAULT) != 0 || heldByCaller(backBuffer_.get()) ||
        heldByCaller(autoDepth_.get()))
        return D3DERR_INVALIDCALL;
    // Revalidates with adapter 0 and a HAL device. Every check comes before any change, so a
    // refused reset leaves the device as it was.
    if (HRESULT valid = adapter_->validateCreation(0, D3DDEVTYPE_HAL, focusWindow_, behaviorFlags_, parameters); FAILED(valid)) return valid;
    // The back buffer and automatic depth buffer are made anew; every other
    // state stays.
    freeBackBufferMemory();
    parameters_ = *parameters;
    if (parameters_.BackBufferFormat == D3DFMT_UNKNOWN) parameters_.BackBufferFormat = adapter_->survey().desktop.Format;
    if (parameters_.BackBufferCount == 0) parameters_.BackBufferCount = 1;
    createBackBuffer();
    // A reset ends any scene left open, so beginScene is allowed afterwards.
    inScene_ = false;
    backend_.setLost(false);
    return D3D_OK;
}

// Reports whether the caller holds a reference to one of the device's own surfaces beyond the
// references the device itself keeps.
bool RecordingDevice::heldByCaller(GfxSurface* surface) const {
    if (!surface) return false;
    // The device's own references: its copy and the selection in its state.
    std::uint32_t own = 1;
    if (state_.renderTarget.get() == surface) ++own;
    if (state_.depthStencil.get() == surface) ++own;
    // For example, a back buffer also selected as the render target has own = 2, so a reference
    // count of 3 means the caller holds one.
    return surface->references() > own;
}

HRESULT RecordingDevice::present() {
    backend_.log("Present", "");
    if (HRESULT fault = injected("Present"); FAILED(fault)) return fault;
    if (backend_.deviceLost()) return D3DERR_DEVICELOST;
    // Present inside an open scene is refused. presents_ counts only successful presents.
    if (inScene_) return D3DERR_INVALIDCALL;
    ++presents_;
    return D3D_OK;
}

bool RecordingDevice::presentsAt60Hz() {
    // True only when presentation is not immediate and the backend's display refresh rate is
    // exactly 60.
    return parameters_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE && backend_.displayRefreshRate == 60;
}

std::uint32_t RecordingDevice::getAvailableTextureMem() {
    backend_.log("GetAvailableTextureMem", "");
    return StatefulDevice::getAvailableTextureMem();
}

HRESULT RecordingDevice::getDeviceCaps(D3DCAPS9* caps) {
    backend_.log("GetDeviceCaps", "");
    return StatefulDevice::getDeviceCaps(caps);
}

HRESULT RecordingDevice::beginScene() {
    backend_.log("BeginScene", "");
    if (HRESULT fault = injected("BeginScene"); FAILED(fault)) return fault;
    return StatefulDevice::beginScene();
}

HRESULT RecordingDevice::endScene() {
    backend_.log("EndScene", "");
    return StatefulDevice::endScene();
}

HRESULT RecordingDevice::clear(std::uint32_t count, const D3DRECT* rects, std::uint32_t flags, D3DCOLOR color,
                               float z, std::uint32_t stencil) {
    std::string list;
    // Rectangles are logged as "(x1, y1)-(x2, y2)" separated by spaces. With null rects the list
    // is empty whatever count is.
    for (std::uint32_t i = 0; rects && i < count; ++i)
        list += std::string(i ? " " : "") + "(" + std::to_string(rects[i].x1) + ", " + std::to_string(rects[i].y1) +
                ")-(" + std::to_string(rects[i].x2) + ", " + std::to_string(rects[i].y2) + ")";
    backend_.log("Clear", std::to_string(count) + ", [" + list + "], " + hex(flags) + ", " + hex(color) + ", " +
                              num(z) + ", " + std::to_string(stencil));
    if (HRESULT fault = injected("Clear"); FAILED(fault)) return fault;
    if (!validClearArguments(count, rects, flags)) return D3DERR_INVALIDCALL;
    // Clearing depth or stencil needs a depth surface selected. Clearing stencil also needs a
    // format with stencil bits.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !state_.depthStencil) return D3DERR_INVALIDCALL;
    if (flags & D3DCLEAR_STENCIL) {
        D3DSURFACE_DESC depth;
        state_.depthStencil->getDesc(&depth);
        if (!hasStencilBits(depth.Format)) return D3DERR_INVALIDCALL;
    }
    // The draw-state key and the frame step are both taken before any pixels change. Each step
    // keeps its own copy of the whole state.
    noteClearState(count, rects, flags);
    if (backend_.keepFrameSteps) {
        GfxFrameStep step;
        step.clear = true;
        step.state = std::make_shared<DeviceState>(state_);
        if (rects) step.rects.assign(rects, rects + count);
        step.flags = flags;
        step.color = color;
        step.z = z;
        step.stencil = stencil;
        backend_.recordStep(std::move(step));
    }
    // Only the target flag writes pixels. Depth and stencil values are never stored, so those
    // clears end here.
    if (!(flags & D3DCLEAR_TARGET) || !state_.renderTarget) return D3D_OK;
    // The render target is always a surface this device made, so its bytes can be filled directly.
    auto* target = static_cast<RecordingSurface*>(state_.renderTarget.get());
    // forEachClearRect hands over each rectangle clipped to the viewport, which is what fill
    // expects.
    forEachClearRect(count, rects, state_.viewport, [&](const D3DRECT& r) { target->fill(r, color); });
    return D3D_OK;
}

HRESULT RecordingDevice::setViewport(const D3DVIEWPORT9* viewport) {
    // A null viewport is refused before logging, so it leaves no entry in the log.
    if (!viewport) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = *viewport;
    backend_.log("SetViewport", std::to_string(v.X) + ", " + std::to_string(v.Y) + ", " + std::to_string(v.Width) +
                                    ", " + std::to_string(v.Height) + ", " + num(v.MinZ) + ", " + num(v.MaxZ));
    if (HRESULT fault = injected("SetViewport"); FAILED(fault)) return fault;
    return state_.setViewport(viewport);
}

HRESULT RecordingDevice::setRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    backend_.log("SetRenderState", renderStateName(state) + ", " + std::to_string(value));
    if (HRESULT fault = injected("SetRenderState"); FAILED(fault)) return fault;
    return state_.setRenderState(state, value);
}

HRESULT RecordingDevice::setTextureStageState(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                              std::uint32_t value) {
    backend_.log("SetTextureStageState",
                 std::to_string(stage) + ", " + textureStageStateName(type) + ", " + std::to_string(value));
    if (HRESULT fault = injected("SetTextureStageState"); FAILED(fault)) return fault;
    return state_.setTextureStageState(stage, type, value);
}

HRESULT RecordingDevice::setSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t value) {
    backend_.log("SetSamplerState",
                 std::to_string(sampler) + ", " + samplerStateName(type) + ", " + std::to_string(value));
    if (HRESULT fault = injected("SetSamplerState"); FAILED(fault)) return fault;
    return state_.setSamplerState(sampler, type, value);
}

HRESULT RecordingDevice::setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    backend_.log("SetTransform", transformStateName(state) + ", " + (matrix ? matrixText(*matrix) : "null"));
    if (HRESULT fault = injected("SetTransform"); FAILED(fault)) return fault;
    return state_.setTransform(state, matrix);
}

HRESULT RecordingDevice::setLight(std::uint32_t index, const D3DLIGHT9* light) {
    backend_.log("SetLight", std::to_string(index) + ", " +
                                 (light ? "type " + std::to_string(light->Type) + " diffuse " +
                                              colourText(light->Diffuse) + " direction " +
                                              vectorText(light->Direction)
                                        : std::string("null")));
    if (HRESULT fault = injected("SetLight"); FAILED(fault)) return fault;
    return state_.setLight(index, light);
}

HRESULT RecordingDevice::lightEnable(std::uint32_t index, std::int32_t enable) {
    backend_.log("LightEnable", std::to_string(index) + ", " + std::to_string(enable));
    if (HRESULT fault = injected("LightEnable"); FAILED(fault)) return fault;
    return state_.lightEnable(index, enable);
}

HRESULT RecordingDevice::setMaterial(const D3DMATERIAL9* material) {
    backend_.log("SetMaterial", material ? "diffuse " + colourText(material->Diffuse) + " ambient " +
                                               colourText(material->Ambient) + " specular " +
                                               colourText(material->Specular) + " emissive " +
                                               colourText(material->Emissive) + " power " + num(material->Power)
                                         : std::string("null"));
    if (HRESULT fault = injected("SetMaterial"); FAILED(fault)) return fault;
    return state_.setMaterial(material);
}

HRESULT RecordingDevice::setTexture(std::uint32_t stage, GfxTexture* texture) {
    backend_.log("SetTexture", std::to_string(stage) + ", " + nameOf(texture));
    if (HRESULT fault = injected("SetTexture"); FAILED(fault)) return fault;
    return state_.setTexture(stage, texture);
}

HRESULT RecordingDevice::setFVF(std::uint32_t fvf) {
    backend_.log("SetFVF", hex(fvf));
    if (HRESULT fault = injected("SetFVF"); FAILED(fault)) return fault;
    // The FVF is stored without any check. A draw later checks it through holdsWholeVertices.
    state_.fvf = fvf;
    return D3D_OK;
}

// Logs a refused creation once, with its plain arguments, so each create call appears exactly once
// in the log.
HRESULT RecordingDevice::refused(const char* method, const std::string& arguments, HRESULT result) {
    backend_.log(method, arguments);
    return result;
}

// On success the arguments are logged with " -> " and the new name appended, such as "->
// texture#1", which links later calls to this creation.
std::string RecordingDevice::created(const char* method, const std::string& arguments, const char* kind) {
    std::string name = backend_.nameObject(kind);
    backend_.log(method, arguments + " -> " + name);
    return name;
}

HRESULT RecordingDevice::createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                       std::uint32_t usage, D3DFORMAT format, D3DPOOL pool, GfxTexture** texture) {
    const char* method = "CreateTexture";
    std::string arguments = std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(levels) +
                            ", " + hex(usage) + ", " + formatName(format) + ", " + std::to_string(pool);
    // A null output is refused before anything else. Otherwise the output is cleared, so a planned
    // fault still leaves it null.
    if (!texture) return refused(method, arguments, D3DERR_INVALIDCALL);
    *texture = nullptr;
    if (HRESULT fault = injected(method); FAILED(fault)) return refused(method, arguments, fault);
    std::uint64_t bytes = 0;
    // checkTextureCreation validates against the survey and reports the byte size to reserve in
    // `bytes`.
    if (HRESULT valid = checkTextureCreation(adapter_->survey(), width, height, levels, usage, format, pool, bytes);
        FAILED(valid))
        return refused(method, arguments, valid);
    // The reservation comes after every check, so a refused texture never holds memory.
    if (!reserveMemoryOf(pool, bytes)) return refused(method, arguments, D3DERR_OUTOFVIDEOMEMORY);
    std::string name = created(method, arguments, "texture");
    *texture = new RecordingTexture(this, name, width, height, levels, usage, format, pool, bytes);
    return D3D_OK;
}

template <class Buffer, class Interface, class Desc>
HRESULT RecordingDevice::createBuffer(const char* method, const std::string& arguments, const char* kind,
                                      const Desc& desc, Interface** buffer) {
    // Unlike textures, the description is checked before a planned fault is taken. Any failure
    // there becomes D3DERR_INVALIDCALL.
    if (!buffer || FAILED(checkBufferCreation(desc))) return refused(method, arguments, D3DERR_INVALIDCALL);
    *buffer = nullptr;
    if (HRESULT fault = injected(method); FAILED(fault)) return refused(method, arguments, fault);
    if (!reserveMemoryOf(desc.Pool, desc.Size)) return refused(method, arguments, D3DERR_OUTOFVIDEOMEMORY);
    std::string name = created(method, arguments, kind);
    *buffer = new Buffer(this, name, desc);
    return D3D_OK;
}

HRESULT RecordingDevice::createVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                            D3DPOOL pool, GfxVertexBuffer** buffer) {
    return createBuffer<RecordingVertexBuffer>(
        "CreateVertexBuffer", std::to_string(length) + ", " + hex(usage) + ", " + hex(fvf) + ", " + std::to_string(pool),
        "vertexbuffer", vertexBufferDesc(length, usage, fvf, pool), buffer);
}

HRESULT RecordingDevice::createIndexBuffer(std::uint32_t length, std::uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                           GfxIndexBuffer** buffer) {
    return createBuffer<RecordingIndexBuffer>(
        "CreateIndexBuffer",
        std::to_string(length) + ", " + hex(usage) + ", " + formatName(format) + ", " + std::to_string(pool),
        "indexbuffer", indexBufferDesc(length, usage, format, pool), buffer);
}

HRESULT RecordingDevice::createDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, std::uint32_t quality,
                                                   std::int32_t discard, GfxSurface** surface) {
    const char* method = "CreateDepthStencilSurface";
    std::string arguments = std::to_string(width) + ", " + std::to_string(height) + ", " + formatName(format) + ", " +
                            std::to_string(multiSample) + ", " + std::to_string(quality) + ", " +
                            std::to_string(discard);
    // Only formats listed in the survey's depth formats are accepted, and multisampling is not
    // supported.
    if (!surface || width == 0 || height == 0 || !adapter_->survey().depthFormats.count(format) ||
        multiSample != D3DMULTISAMPLE_NONE)
        return refused(method, arguments, D3DERR_INVALIDCALL);
    *surface = nullptr;
    if (HRESULT fault = injected(method); FAILED(fault)) return refused(method, arguments, fault);
    if (!reserveMemory(levelBytes(format, width, height)))
        return refused(method, arguments, D3DERR_OUTOFVIDEOMEMORY);
    std::string name = created(method, arguments, "surface");
    *surface = new RecordingSurface(this, name, depthStencilDesc(width, height, format));
    return D3D_OK;
}

HRESULT RecordingDevice::getBackBuffer(GfxSurface** surface) {
    backend_.log("GetBackBuffer", "");
    return StatefulDevice::getBackBuffer(surface);
}

HRESULT RecordingDevice::getRenderTarget(std::uint32_t index, GfxSurface** surface) {
    backend_.log("GetRenderTarget", std::to_string(index));
    if (HRESULT fault = injected("GetRenderTarget"); FAILED(fault)) return fault;
    return StatefulDevice::getRenderTarget(index, surface);
}

HRESULT RecordingDevice::setRenderTarget(std::uint32_t index, GfxSurface* surface) {
    backend_.log("SetRenderTarget", std::to_string(index) + ", " + nameOf(surface));
    if (HRESULT fault = injected("SetRenderTarget"); FAILED(fault)) return fault;
    // Only target 0 exists, and a null target is refused, so a render target is always selected.
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    surface->getDesc(&desc);
    // A surface whose usage lacks D3DUSAGE_RENDERTARGET cannot be selected.
    if (!(desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    state_.renderTarget = GfxRef<GfxSurface>(surface);
    // Selecting a target makes the viewport the whole target, as Direct3D does.
    state_.viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT RecordingDevice::getDepthStencilSurface(GfxSurface** surface) {
    backend_.log("GetDepthStencilSurface", "");
    if (HRESULT fault = injected("GetDepthStencilSurface"); FAILED(fault)) return fault;
    return StatefulDevice::getDepthStencilSurface(surface);
}

HRESULT RecordingDevice::setDepthStencilSurface(GfxSurface* surface) {
    backend_.log("SetDepthStencilSurface", nameOf(surface));
    if (HRESULT fault = injected("SetDepthStencilSurface"); FAILED(fault)) return fault;
    // Null is allowed and unselects the depth surface. After that, clears with the Z or stencil
    // flags are refused.
    if (surface) {
        D3DSURFACE_DESC desc;
        surface->getDesc(&desc);
        if (!isDepthFormat(desc.Format)) return D3DERR_INVALIDCALL;
    }
    state_.depthStencil = GfxRef<GfxSurface>(surface);
    return D3D_OK;
}

HRESULT RecordingDevice::setStreamSource(std::uint32_t stream, GfxVertexBuffer* buffer, std::uint32_t offset,
                                         std::uint32_t stride) {
    backend_.log("SetStreamSource", std::to_string(stream) + ", " + nameOf(buffer) + ", " + std::to_string(offset) +
                                        ", " + std::to_string(stride));
    if (HRESULT fault = injected("SetStreamSource"); FAILED(fault)) return fault;
    return state_.setStreamSource(stream, buffer, offset, stride);
}

HRESULT RecordingDevice::setIndices(GfxIndexBuffer* buffer) {
    backend_.log("SetIndices", nameOf(buffer));
    if (HRESULT fault = injected("SetIndices"); FAILED(fault)) return fault;
    // Null is allowed and unselects the index buffer. drawIndexedPrimitive then refuses until one
    // is set.
    state_.indices = GfxRef<GfxIndexBuffer>(buffer);
    return D3D_OK;
}

bool RecordingDevice::holdsWholeVertices(std::uint32_t stride) const {
    // Needs an FVF with a known nonzero stride and a caller stride at least that large. For
    // example, a 24-byte layout accepts stride 32 but refuses stride 20.
    const VertexLayout layout = vertexLayout(state_.fvf);
    return layout.stride != 0 && stride >= layout.stride;
}

HRESULT RecordingDevice::drawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                                       std::uint32_t primitiveCount) {
    backend_.log("DrawPrimitive",
                 std::to_string(type) + ", " + std::to_string(startVertex) + ", " + std::to_string(primitiveCount));
    if (HRESULT fault = injected("DrawPrimitive"); FAILED(fault)) return fault;
    // Draws are only allowed inside a scene, with a stream source set and a stride that holds
    // whole vertices.
    if (!inScene_ || !state_.streamBuffer || !holdsWholeVertices(state_.streamStride)) return D3DERR_INVALIDCALL;
    const auto* buffer = static_cast<RecordingVertexBuffer*>(state_.streamBuffer.get());
    // streamHolds checks that the vertices from startVertex onward fit in the buffer after the
    // stream offset.
    if (!state_.streamHolds(buffer->bytes().size(), startVertex, vertexCountOf(type, primitiveCount)))
        return D3DERR_INVALIDCALL;
    noteDrawState(DrawStateKey::Call::vertexBuffer, type);
    // The copy starts at streamOffset + startVertex*stride. For example, offset 0, startVertex 4
    // and stride 32 start at byte 128.
    recordDraw(type, buffer->bytes().data() + state_.streamOffset + std::size_t(startVertex) * state_.streamStride,
               std::size_t(vertexCountOf(type, primitiveCount)) * state_.streamStride, state_.streamStride,
               primitiveCount);
    return D3D_OK;
}

HRESULT RecordingDevice::drawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertexIndex,
                                              std::uint32_t minVertexIndex, std::uint32_t numVertices,
                                              std::uint32_t startIndex, std::uint32_t primitiveCount) {
    backend_.log("DrawIndexedPrimitive", std::to_string(type) + ", " + std::to_string(baseVertexIndex) + ", " +
                                             std::to_string(minVertexIndex) + ", " + std::to_string(numVertices) +
                                             ", " + std::to_string(startIndex) + ", " + std::to_string(primitiveCount));
    if (HRESULT fault = injected("DrawIndexedPrimitive"); FAILED(fault)) return fault;
    if (!inScene_ || !state_.streamBuffer || !state_.indices || !holdsWholeVertices(state_.streamStride))
        return D3DERR_INVALIDCALL;
    const auto* vertices = static_cast<RecordingVertexBuffer*>(state_.streamBuffer.get());
    const auto* indices = static_cast<RecordingIndexBuffer*>(state_.indices.get());
    // Every index read, with baseVertexIndex added, must land inside the stream's vertex capacity.
    if (!indexedDrawInBounds(indices->bytes().data(), indices->bytes().size(), indices->index32(), startIndex,
                             vertexCountOf(type, primitiveCount), baseVertexIndex,
                             state_.streamCapacity(vertices->bytes().size())))
        return D3DERR_INVALIDCALL;
    noteDrawState(indices->index32() ? DrawStateKey::Call::indices32 : DrawStateKey::Call::indices16, type);
    // The vertices the draw says it spans, cut at the buffer's end.
    const std::uint64_t capacity = state_.streamCapacity(vertices->bytes().size());
    // The first vertex copied is baseVertexIndex + minVertexIndex, clamped at zero.
    const std::uint64_t first = std::uint64_t(std::max<std::int64_t>(0, std::int64_t(baseVertexIndex) + minVertexIndex));
    // The vertex count is cut at the buffer end. For example, with capacity 100, base 10, min 80
    // and numVertices 20, first is 90 and count is 10.
    const std::uint64_t count = first >= capacity ? 0 : std::min<std::uint64_t>(numVertices, capacity - first);
    std::vector<std::uint32_t> kept;
    // Indices are decoded only when frame steps are kept; the draw record itself carries no
    // indices.
    if (backend_.keepFrameSteps) {
        // The indices, counted from the first kept vertex.
        const std::uint64_t total = vertexCountOf(type, primitiveCount);
        kept.reserve(total);
        const std::uint8_t* bytes = indices->bytes().data();
        for (std::uint64_t i = startIndex; i < startIndex + total; ++i) {
            std::uint32_t index = 0;
            // 32-bit indices are copied in host byte order, while 16-bit ones are assembled low
            // byte first.
            if (indices->index32())
                std::memcpy(&index, bytes + i * 4, 4);
            else
                index = std::uint16_t(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
            // Rebases each index onto the copied vertices, so 0 means vertex `first`. For example,
            // index 85 with base 10 and first 90 becomes 5.
            kept.push_back(std::uint32_t(std::int64_t(index) + baseVertexIndex - std::int64_t(first)));
        }
    }
    recordDraw(type, vertices->bytes().data() + state_.streamOffset + first * state_.streamStride,
               std::size_t(count * state_.streamStride), state_.streamStride, primitiveCount, std::move(kept));
    return D3D_OK;
}

HRESULT RecordingDevice::drawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertices,
                                         std::uint32_t stride) {
    backend_.log("DrawPrimitiveUP",
                 std::to_string(type) + ", " + std::to_string(primitiveCount) + ", " + std::to_string(stride));
    if (HRESULT fault = injected("DrawPrimitiveUP"); FAILED(fault)) return fault;
    // The caller's pointer needs no stream source, but its vertex count is capped at
    // kMaxDrawVertices.
    if (!inScene_ || !vertices || !holdsWholeVertices(stride) || vertexCountOf(type, primitiveCount) > kMaxDrawVertices)
        return D3DERR_INVALIDCALL;
    noteDrawState(DrawStateKey::Call::userVertices, type);
    recordDraw(type, static_cast<const std::uint8_t*>(vertices),
               std::size_t(vertexCountOf(type, primitiveCount)) * stride, stride, primitiveCount);
    // A user-pointer draw unsets the stream source, so a later drawPrimitive fails until
    // setStreamSource is called again.
    state_.streamBuffer.reset();
    state_.streamOffset = state_.streamStride = 0;
    return D3D_OK;
}

// Records only how many keys were offered, and returns 0 without preparing anything.
std::uint32_t RecordingDevice::warmUp(std::span<const DrawStateKey> keys) {
    backend_.log("WarmUp", std::to_string(keys.size()));
    return 0;
}

void RecordingDevice::noteDrawState(DrawStateKey::Call call, D3DPRIMITIVETYPE type) {
    if (backend_.keepDrawStates) backend_.recordDrawState(DrawStateKey::ofDraw(state_, call, type));
}

void RecordingDevice::noteClearState(std::uint32_t count, const D3DRECT* rects, std::uint32_t flags) {
    // A clear with none of the target, Z or stencil flags writes nothing, so it records no key.
    if (!backend_.keepDrawStates || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return;
    // A clear of less than the whole target is drawn differently by some
    // drivers from one of all of it.
    D3DSURFACE_DESC target{};
    // With no render target the description stays zero, so only a rectangle starting past the
    // origin can count as partial.
    if (state_.renderTarget) state_.renderTarget->getDesc(&target);
    bool partial = false, any = false;
    forEachClearRect(count, rects, state_.viewport, [&](const D3DRECT& r) {
        any = true;
        // A rectangle is partial when it starts past the origin or stops short of the target's
        // width or height. For example, a 320x240 viewport on a 640x480 target is partial.
        partial = partial || r.x1 > 0 || r.y1 > 0 || std::uint32_t(r.x2) < target.Width ||
                  std::uint32_t(r.y2) < target.Height;
    });
    // When clipping leaves no rectangle, no key is recorded.
    if (any) backend_.recordDrawState(DrawStateKey::ofClear(state_, flags, partial));
}

void RecordingDevice::recordDraw(D3DPRIMITIVETYPE type, const std::uint8_t* vertices, std::size_t bytes,
                                 std::uint32_t stride, std::uint32_t primitiveCount,
                                 std::vector<std::uint32_t> indices) {
    // When frame steps are kept, the step holds a copy of the full state and of the vertex bytes,
    // plus any rebased indices.
    if (backend_.keepFrameSteps) {
        GfxFrameStep step;
        step.state = std::make_shared<DeviceState>(state_);
        step.type = type;
        step.primitiveCount = primitiveCount;
        step.stride = stride;
        step.vertices.assign(vertices, vertices + bytes);
        step.indices = std::move(indices);
        backend_.recordStep(std::move(step));
    }
    // A draw record is always made. It summarises texture stage 0, the blend states and the vertex
    // bytes.
    GfxDrawRecord record;
    record.type = type;
    // Logs "null" when stage 0 has no texture.
    record.texture = nameOf(state_.textures[0].get());
    record.fvf = state_.fvf;
    record.alphaBlendEnable = state_.renderStates[D3DRS_ALPHABLENDENABLE];
    record.blendOp = state_.renderStates[D3DRS_BLENDOP];
    record.srcBlend = state_.renderStates[D3DRS_SRCBLEND];
    record.destBlend = state_.renderStates[D3DRS_DESTBLEND];
    record.colorOp = state_.stageStates[0][D3DTSS_COLOROP];
    record.alphaOp = state_.stageStates[0][D3DTSS_ALPHAOP];
    record.stride = stride;
    record.vertices.assign(vertices, vertices + bytes);
    backend_.recordDraw(std::move(record));
}
