/*
 * Runs one render target of the frame. In back-buffer mode it borrows the device's current colour
 * and depth surfaces; in the full and effect modes it creates a render-target texture with its own
 * depth surface, wraps it in a Texture and shows it through one sprite of a named sprite manager.
 * configure only records the mode, sizes and formats. setup builds the device objects from them,
 * select binds them, draw renders the sprite manager's layers, and release drops everything;
 * select fails until a setup has produced a colour surface.
 */
#include "graphics/RenderTarget.h"

#include "graphics/D3DDevice.h"
#include "graphics/PlayField.h"
#include "graphics/Sprite.h"
#include "graphics/SpriteManager.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/Texture.h"
#include "graphics/TextureManager.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"

namespace {
constexpr const char* kSource = "RenderManager";
constexpr const char* kFullName = "RenderTarget_Full";
constexpr const char* kEffectName = "RenderTarget_Effect";
// The full target's display sprite always uses this blend; the effect target uses
// displayBlendMode_ instead.
constexpr std::int32_t kFullBlend = 6;
// The screen layout in the floats the display sprite takes.
constexpr float kScreenWidth = playfield::kScreenWidth;
constexpr float kHeight = playfield::kScreenHeight;
constexpr float kLeft = playfield::kLeft;
constexpr float kWidth = playfield::kWidth;
constexpr float kRight = playfield::kRight;
constexpr float kFullLeft = playfield::kFullTargetLeft;
constexpr float kTextureSize = playfield::kEffectTextureSize;
}  // namespace

// No sprite exists yet, so this only sets active_ to 1, which setup later copies onto the sprite.
RenderTarget::RenderTarget(const RenderTargetDevice& device) : device_(device) { setActive(1); }

RenderTarget::~RenderTarget() { release(); }

// active_ is normalised to 0 or 1, but the flag comes back as given: setActive(5) stores 1 and
// returns 5.
std::int32_t RenderTarget::setActive(std::int32_t flag) {
    if (sprite_) sprite_->setActive(flag);
    active_ = flag != 0 ? 1 : 0;
    return flag;
}

// Nothing is created here; the values take effect at the next setup.
HRESULT RenderTarget::configure(std::uint32_t width, std::uint32_t height, D3DFORMAT colourFormat,
                                D3DFORMAT depthFormat, std::uint32_t mode) {
    width_ = width;
    height_ = height;
    colourFormat_ = colourFormat;
    depthFormat_ = depthFormat;
    mode_ = mode;
    return S_OK;
}

// The same conversion as the device object's (extended precision, rounded
// once), so that at the virtual size every value stays exact.
float RenderTarget::deviceX(float x) const {
    // With a 1280-wide back buffer over 640 virtual columns, x 140 maps to 280.
    return static_cast<float>(static_cast<long double>(device_.backBufferWidth) * x / device_.virtualWidth);
}
float RenderTarget::deviceY(float y) const {
    return static_cast<float>(static_cast<long double>(device_.backBufferHeight) * y / device_.virtualHeight);
}

HRESULT RenderTarget::setup() {
    GfxDevice* device = g_d3dDevice;
    if (!device) return E_FAIL;
    // The device check above covers both paths.
    if (mode_ != kModeBackBuffer) return setupTexture();
    // A back-buffer target shows no sprite of its own, so any earlier sprite and manager are let
    // go.
    sprite_ = nullptr;
    spriteManager_.reset();
    // Takes whatever surface is bound as target 0 at this moment, so this must run while the back
    // buffer is current.
    HRESULT result = device->getRenderTarget(0, colour_.put());
    if (FAILED(result)) {
        logFailure(kSource, 158, result);
        return result;
    }
    if (device_.useDepthStencil) {
        result = device->getDepthStencilSurface(depth_.put());
        if (FAILED(result)) {
            logFailure(kSource, 162, result);
            return result;
        }
    }
    return S_OK;
}

HRESULT RenderTarget::setupTexture() {
    GfxDevice* device = g_d3dDevice;
    const bool full = mode_ == kModeFull;
    // A setup over a live one lets the old objects go first.
    if (colour_ || texture_) release();
    if (full) logLine("RenderTarget::setup() SURFACE_FULL");
    GfxRef<GfxTexture> deviceTexture;
    HRESULT result = device->createTexture(width_, height_, 1, D3DUSAGE_RENDERTARGET, colourFormat_, D3DPOOL_DEFAULT,
                                           deviceTexture.put());
    if (FAILED(result)) {
        logFailure(kSource, full ? 173 : 227, result);
        return result;
    }
    // On this or any later failure the function returns before texture_ and the sprite exist, so
    // draw has nothing to show.
    result = deviceTexture->getSurfaceLevel(0, colour_.put());
    if (FAILED(result)) {
        logFailure(kSource, full ? 177 : 231, result);
        return result;
    }
    if (device_.useDepthStencil) {
        result = device->createDepthStencilSurface(width_, height_, depthFormat_, D3DMULTISAMPLE_NONE, 0, 1,
                                                   depth_.put());
        if (FAILED(result)) {
            // Colour is dropped so that select reports E_FAIL rather than binding a surface
            // without its depth buffer.
            colour_.reset();
            logFailure(kSource, full ? 183 : 237, result);
            return result;
        }
    }

    const char* name = full ? kFullName : kEffectName;
    // With a texture manager the Texture is registered there, and release removes it again;
    // otherwise it stands alone.
    if (TextureManager* textures = g_textureManager) {
        texture_ = textures->create();
    } else {
        texture_ = std::make_shared<Texture>();
    }
    texture_->setD3DTexture(deviceTexture.get());
    texture_->setWidth(width_);
    texture_->setHeight(height_);
    texture_->setName(name);

    SpriteManagerManager* sprites = g_spriteManagerManager;
    // Without a sprite collection the target keeps its texture but gets no display sprite.
    if (!sprites) return S_OK;
    // Only the name cache: findByName would load a texture of this name
    // from the archive.
    spriteManager_ = sprites->findCachedByName(name);
    if (!spriteManager_) {
        if (full) logLine("RenderTarget::setup() RenderTarget_Full Not Found");
        spriteManager_ = sprites->createNamed(internName(name));
    }
    spriteManager_->setTexture(texture_);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    if (full) {
        // The frame's 640 virtual columns take 1 / 1.236 of the sprite's
        // width: x 70 to 587.8 of the screen.
        sprite_ = spriteManager_->createSprite(0.0f, 0.0f, w, h, 0.0f, 0.0f, playfield::kFullTargetTexelSpan, 1.0f);
    } else {
        // Sized as the play field in device pixels, with the coordinate arguments 140/512 =
        // 0.2734375, 360/512 = 0.703125 and 480/512 = 0.9375.
        sprite_ = spriteManager_->createSprite(0.0f, 0.0f, deviceX(kWidth), deviceY(kHeight),
                                               playfield::effectTexels(playfield::kLeft), 0.0f,
                                               playfield::effectTexels(playfield::kWidth),
                                               playfield::effectTexels(playfield::kScreenHeight));
    }
    if (!sprite_) return S_OK;  // the sprite pool is empty: nothing to show
    sprite_->setLayer(0);
    // Placed at virtual x 70 for the full target or 140 for the effect target, converted to device
    // pixels.
    sprite_->setX(deviceX(full ? kFullLeft : kLeft));
    sprite_->setY(0.0f);
    sprite_->setActive(active_);
    sprite_->setColor(static_cast<float>(colorA_), static_cast<float>(colorR_), static_cast<float>(colorG_),
                      static_cast<float>(colorB_));
    sprite_->setBlend(static_cast<std::uint8_t>(full ? kFullBlend : displayBlendMode_));
    // A full view asked for before the sprite existed is applied now.
    if (fullView_) setFullView(1);
    // The manager leaves the collection by id while spriteManager_ still holds it, so draw reaches
    // it directly.
    return detachSprites();
}

void RenderTarget::setFullView(std::uint32_t flag) {
    fullView_ = flag;
    // The flag is stored first in every mode so that setup can reapply it; only an effect target
    // with a sprite is reshaped now.
    if (mode_ != kModeEffect || !sprite_) return;
    // Full view spreads texels 0..512 by 0..480 over the 640-column screen; otherwise texels
    // 140..500 sit under the play field at x 140.
    if (flag) {
        sprite_->setSize(deviceX(kScreenWidth), deviceY(kHeight));
        sprite_->setX(0.0f);
        sprite_->setUV(0.0f, 0.0f, kTextureSize, kHeight);
    } else {
        sprite_->setSize(deviceX(kWidth), deviceY(kHeight));
        sprite_->setX(deviceX(kLeft));
        sprite_->setUV(kLeft, 0.0f, kRight, kHeight);
    }
    sprite_->setY(0.0f);
}

void RenderTarget::setSpriteTargetIndex(std::uint32_t index) {
    if (sprite_) sprite_->setTargetFlag(static_cast<std::uint8_t>(index));
}

HRESULT RenderTarget::select() {
    GfxDevice* device = g_d3dDevice;
    // Without a colour surface (no setup yet, or a failed one) nothing is bound, and E_FAIL tells
    // the frame to pass this target over.
    if (!device || !colour_) return E_FAIL;
    HRESULT result = device->setRenderTarget(0, colour_.get());
    if (FAILED(result)) {
        logFailure(kSource, 400, result);
        return result;
    }
    // An empty depth_ binds no depth surface.
    result = device->setDepthStencilSurface(depth_.get());
    if (FAILED(result)) {
        logFailure(kSource, 403, result);
        return result;
    }
    return S_OK;
}

HRESULT RenderTarget::draw() {
    if (!spriteManager_ || !texture_) return S_OK;
    SpriteManagerManager* batch = g_spriteManagerManager;
    if (!batch) return S_OK;
    // The lists are rebuilt first, then layers 0 to 39 are drawn in order; the display sprite sits
    // on layer 0.
    spriteManager_->rebuildLists();
    for (std::int32_t layer = 0; layer < 40; ++layer) spriteManager_->drawLayer(layer, *batch);
    return S_OK;
}

HRESULT RenderTarget::release() {
    // References are dropped here; the surfaces' own release cannot fail on
    // this platform, so lines 345 and 352 have nothing to report.
    depth_.reset();
    colour_.reset();
    // Each step checks its own object, so a partly built target is released too, and the result is
    // S_OK.
    if (texture_) {
        if (GfxDevice* device = g_d3dDevice; device && texture_->getD3DTexture()) {
            // The device's binding would keep the texture alive through a
            // reset.
            device->setTexture(0, nullptr);
        }
        // The cached sprite manager keeps the Texture object until the next
        // setup; the device texture goes now.
        texture_->setD3DTexture(nullptr);
        if (TextureManager* textures = g_textureManager) textures->remove(texture_);
        texture_.reset();
    }
    if (sprite_) {
        sprite_->setState(1);
        sprite_ = nullptr;
    }
    if (spriteManager_) {
        if (SpriteManagerManager* sprites = g_spriteManagerManager) sprites->removeById(spriteManager_->getId());
        spriteManager_.reset();
    }
    return S_OK;
}

HRESULT RenderTarget::detachSprites() {
    // Without a sprite manager nothing happens; the result is always S_OK.
    if (!spriteManager_) return S_OK;
    if (SpriteManagerManager* sprites = g_spriteManagerManager) sprites->removeById(spriteManager_->getId());
    return S_OK;
}
