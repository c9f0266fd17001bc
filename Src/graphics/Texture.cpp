/*
 * Wraps one device texture: createEmpty makes an empty managed single-level texture, load decodes
 * a picture from the "texture" archive through D3DX, loadSurface copies raw level data from an
 * entry into the texture already held, and clearSurface zeroes level 0. blank_ records whether
 * level 0 holds only zeros. createEmpty and clearSurface set it, while load and loadSurface reset
 * it. The text code reads it to skip clearing. loadSurface and clearSurface need a texture made
 * first by createEmpty or load.
 */
#include "graphics/Texture.h"

#include <cstring>
#include <string>

#include "graphics/D3DDevice.h"
#include "platform/Text.h"
#include "platform/gfx/GfxFormat.h"
#include "services/ArchiveManager.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"

namespace {
constexpr std::string_view kSource = "Texture";
constexpr std::string_view kFolder = "texture";
// A DDS file's magic number and header, which loadSurface skips.
constexpr std::size_t kSurfaceHeaderBytes = 128;
}  // namespace

Texture::Texture() = default;

Texture::~Texture() {
    glyphBuffer_.reset();
    texture_.reset();
    glyphFont_.reset();
    source_.reset();
}

// Only the device texture goes; image info, text state, glyph buffer and glyph font stay as they
// are.
void Texture::init() { texture_.reset(); }

HRESULT Texture::createEmpty(std::uint32_t width, std::uint32_t height, D3DFORMAT format) {
    GfxRef<GfxTexture> made;
    // Without a device the call is not made and D3DERR_INVALIDCALL is logged and returned like any
    // creation failure.
    HRESULT hr = g_d3dDevice ? g_d3dDevice->createTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, made.put())
                             : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        logFailure(kSource, 109, hr);
        logLine(" width:" + std::to_string(width) + " height:" + std::to_string(height) +
                " format:" + std::to_string(static_cast<std::uint32_t>(format)));
        return hr;
    }
    // Assigned only after success, so a failed create keeps the earlier texture, blank_ and image
    // info. Only width, height and format of the image info are set; its other fields keep earlier
    // values.
    texture_ = made;
    blank_ = true;
    imageInfo_.Width = width;
    imageInfo_.Height = height;
    imageInfo_.Format = format;
    return D3D_OK;
}

HRESULT Texture::load(std::string_view name, std::uint32_t filter, std::uint32_t mipLevels) {
    const std::string logName = text::cp932ToUtf8(name);
    // The archive ends the program when it cannot deliver the entry.
    const std::uint32_t storedSize = g_archiveManager ? g_archiveManager->lookupEntry(kFolder, name) : 0;
    const ArchiveBytes bytes =
        g_archiveManager ? g_archiveManager->readRle32Entry(kFolder, name, storedSize) : ArchiveBytes{};
    // The byte count is the size of the bytes returned: the archive's own
    // last-size word is shared with the loader threads.
    const auto count = static_cast<std::uint32_t>(bytes.size());

    GfxTexture* made = nullptr;
    // D3DX_DEFAULT width and height and D3DFMT_UNKNOWN keep the file's own size and format; pixels
    // of kColorKey become transparent black.
    HRESULT hr = g_d3dDevice ? D3DXCreateTextureFromFileInMemoryEx(g_d3dDevice, bytes.data(), count, D3DX_DEFAULT,
                                                                   D3DX_DEFAULT, mipLevels, 0, D3DFMT_UNKNOWN,
                                                                   D3DPOOL_MANAGED, filter, D3DX_DEFAULT, kColorKey,
                                                                   nullptr, nullptr, &made)
                             : D3DERR_INVALIDCALL;
    // adopt takes over the reference the creation returned. It is assigned even on failure, when
    // made is still null, so a failed load leaves no device texture held.
    texture_ = GfxRef<GfxTexture>::adopt(made);
    blank_ = false;
    if (FAILED(hr)) {
        logLine(logName + " " + std::to_string(count) + " " + std::to_string(storedSize));
        logFailure(kSource, 65, hr, logName);
        return hr;
    }
    // The image info is read from the same bytes. If this fails, the texture stays held but
    // setName is not reached.
    hr = D3DXGetImageInfoFromFileInMemory(bytes.data(), count, &imageInfo_);
    if (FAILED(hr)) {
        logFailure(kSource, 69, hr);
        return hr;
    }
    setName(name);
    return D3D_OK;
}

HRESULT Texture::loadSurface(std::string_view name) {
    const std::string logName = text::cp932ToUtf8(name);
    const std::uint32_t storedSize = g_archiveManager ? g_archiveManager->lookupEntry(kFolder, name) : 0;
    const ArchiveBytes bytes =
        g_archiveManager ? g_archiveManager->readRle32Entry(kFolder, name, storedSize) : ArchiveBytes{};
    // Every refusal is logged with the entry's name in UTF-8 and returns the code it was given.
    auto refuse = [&](HRESULT hr) {
        logFailure(kSource, 137, hr, logName);
        return hr;
    };
    D3DXIMAGE_INFO info;
    if (HRESULT hr = D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &info);
        FAILED(hr))
        return refuse(hr);
    D3DSURFACE_DESC desc;
    // The level is written into, not created, so a texture must already be held.
    if (!texture_ || FAILED(texture_->getLevelDesc(0, &desc))) return refuse(D3DXERR_INVALIDDATA);
    // The entry must be longer than its header, describe this very level and
    // hold all of it.
    const std::uint64_t needed = levelBytes(desc.Format, desc.Width, desc.Height);
    // The size check comes first, so the subtraction after it cannot wrap. If levelBytes gives
    // 262144 for a 256x256 level, the entry needs at least 262272 bytes.
    if (bytes.size() <= kSurfaceHeaderBytes || info.Width != desc.Width || info.Height != desc.Height ||
        info.Format != desc.Format || bytes.size() - kSurfaceHeaderBytes < needed)
        return refuse(D3DXERR_INVALIDDATA);
    D3DLOCKED_RECT locked;
    if (HRESULT hr = texture_->lockRect(0, &locked, nullptr, 0); FAILED(hr)) {
        logFailure(kSource, 148, hr);
        return hr;
    }
    // Source rows are packed at rowPitch bytes, while destination rows step by the lock's Pitch,
    // which may be wider. Only pitch bytes go into each row.
    const std::uint32_t pitch = rowPitch(desc.Format, desc.Width), rows = rowCount(desc.Format, desc.Height);
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + std::ptrdiff_t(locked.Pitch) * r,
                    bytes.data() + kSurfaceHeaderBytes + std::size_t(pitch) * r, pitch);
    }
    texture_->unlockRect(0);
    // Reset even when the copied pixels are all zero.
    blank_ = false;
    return D3D_OK;
}

HRESULT Texture::clearSurface() {
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    HRESULT hr = texture_ ? texture_->getLevelDesc(0, &desc) : D3DERR_INVALIDCALL;
    // The lock is tried only if the description was read. Any failure, including no texture, is
    // logged once.
    if (SUCCEEDED(hr)) hr = texture_->lockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        logFailure(kSource, 165, hr);
        return hr;
    }
    // Only pitch bytes of each row are zeroed; any padding up to the lock's Pitch is left as it
    // was.
    const std::uint32_t pitch = rowPitch(desc.Format, desc.Width), rows = rowCount(desc.Format, desc.Height);
    for (std::uint32_t r = 0; r < rows; ++r)
        std::memset(static_cast<std::uint8_t*>(locked.pBits) + std::ptrdiff_t(locked.Pitch) * r, 0, pitch);
    texture_->unlockRect(0);
    // Set so that a later text set on this texture skips locking and clearing.
    blank_ = true;
    return D3D_OK;
}

// Unlike the destructor, the glyph font, the source texture and the image info are kept.
void Texture::releaseAll() {
    glyphBuffer_.reset();
    texture_.reset();
}
