// The image commands of the running object: its image sprite ("img"), the
// sprite's size, colour, texel rectangle, angle and draw level, and the
// images whose texture the program draws into ("imgstring", "createsurface",
// "createdupimg") with the text commands that write into them. Every handler
// answers 0 except "waitdrawstring", which holds the script (2) while glyphs
// are still to be drawn. A missing object, image, texture or manager leaves
// everything as it was.
#include <algorithm>
#include <string>

#include "graphics/D3DObject.h"
#include "graphics/Sprite.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/Texture.h"
#include "graphics/TextureManager.h"
#include "objects/BulletObject.h"
#include "objects/PlayerStep.h"
#include "records/GameInfo.h"
#include "runtime/ExBulletML_Runtime.h"
#include "runtime/ImageMargins.h"
#include "runtime/RuntimeHandlers.h"
#include "script/BulletML_Node.h"
#include "script/BulletML_Node_Manager.h"
#include "script/ElementId.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"
#include "services/NamePool.h"
#include "services/Truncate.h"

namespace {
using R = ExBulletML_Runtime;

// Both read the current node's child expression for an element id: floatChild narrows it to float,
// while intChild passes it through truncateToInt32.
float floatChild(R& runtime, std::int32_t id) { return static_cast<float>(runtime.evalChild(id)); }
std::int32_t intChild(R& runtime, std::int32_t id) { return truncateToInt32(runtime.evalChild(id)); }

// Without a device object, coordinates pass through unchanged, so sizes stay in script units.
float toDeviceX(float x) { return g_d3dObject ? g_d3dObject->toDeviceX(x) : x; }
float toDeviceY(float y) { return g_d3dObject ? g_d3dObject->toDeviceY(y) : y; }

// The sprite blend group a command's type asks for.
std::uint8_t blendOfType(std::int32_t type) {
    // Any other type, including one that was never given, falls to 3.
    switch (type) {
        case kTypeAdd: return 2;
        case kTypeMaskAdd: return 5;
        case kTypeNoAlpha: return 6;
        case kTypeAdd2: return 7;
        default: return 3;
    }
}

// The running object's image, or null.
Sprite* currentImage() {
    BulletObject* object = runtimeCurrentObject();
    return object ? object->getImage() : nullptr;
}

// The texture the running object's image draws into, or null.
Texture* currentImageTexture() {
    Sprite* image = currentImage();
    return image ? image->getTexture().get() : nullptr;
}

// The smallest of the sizes not below `size`, else 2048. NaN gives 2048.
std::uint32_t textureSide(float size, std::uint32_t smallest) {
    // The side doubles from `smallest` to 1024. With smallest 16, a size of 100 tries 16, 32 and
    // 64 and stops at 128. A size of 1500 passes 1024 and gets 2048, and so does anything larger.
    // A size of 0 or below gets `smallest`.
    for (std::uint32_t side = smallest; side <= 1024; side *= 2)
        if (static_cast<float>(side) >= size) return side;
    return 2048;
}

// The three commands that give the running object an image of its own
// texture: a text image, a plain surface, or the outline of the parent's
// text ("createdupimg").
enum class OwnImage { Text, Surface, Duplicate };

// Sizes the texture to powers of two that hold the device-unit size. Text and duplicate textures
// get a text box as big as the texture, font size 24 and offset 0. A sprite manager then holds the
// texture, and its sprite becomes the object's image. Margins are measured in script units.
void giveOwnImage(R& runtime, OwnImage kind) {
    BulletObject* object = runtimeCurrentObject();
    TextureManager* textures = g_textureManager;
    SpriteManagerManager* sprites = g_spriteManagerManager;
    // A missing manager returns before the width and height children are evaluated.
    if (!object || !textures || !sprites) return;
    // Without a parent there is nothing to outline: checked before anything
    // is made, so no texture or sprite manager is left behind unused.
    BulletObject* parent = kind == OwnImage::Duplicate ? object->getParent() : nullptr;
    if (kind == OwnImage::Duplicate && !parent) return;

    const float width = floatChild(runtime, kWidth);
    const float height = floatChild(runtime, kHeight);
    const float deviceWidth = toDeviceX(width);
    const float deviceHeight = toDeviceY(height);
    // Surfaces start at 64 and text images at 16. A device width of 10 gives a 64 texture for a
    // surface but a 16 texture for text.
    const std::uint32_t smallest = kind == OwnImage::Surface ? 64 : 16;
    const std::uint32_t textureWidth = textureSide(deviceWidth, smallest);
    const std::uint32_t textureHeight = textureSide(deviceHeight, smallest);

    TextureManager::Pointer texture = textures->create();
    texture->createEmpty(textureWidth, textureHeight, D3DFMT_A8R8G8B8);
    if (kind != OwnImage::Surface) {
        texture->setTextBoxSize(textureWidth, textureHeight);
        texture->setFontSize(24);
        texture->setTextOffset(0, 0);
    }
    if (kind == OwnImage::Duplicate) {
        Sprite* parentImage = parent->getImage();
        texture->setSourceTexture(parentImage ? parentImage->getTexture() : nullptr);
        texture->setName("shadow");
    }
    // Only objects of the pause kind lock their texture's updates.
    if (object->getKind() == object_kind::kPause) texture->setUpdateLock(1);

    SpriteManagerManager::Pointer manager = sprites->create();
    // Text and duplicate images make their manager the text owner; a plain surface does not.
    if (kind != OwnImage::Surface) manager->setTextOwner(1);
    manager->setTexture(texture);
    // The last two arguments are the fraction of the texture in use. A device width of 100 on a
    // 128 texture gives 0.78125, so only the drawn part is sampled.
    Sprite* sprite = manager->createSprite(0.0f, 0.0f, deviceWidth, deviceHeight, 0.0f, 0.0f,
                                           deviceWidth / static_cast<float>(textureWidth),
                                           deviceHeight / static_cast<float>(textureHeight));
    // Without a sprite, the object keeps its old image, state and activity.
    if (!sprite) return;
    sprite->setTexture(texture);
    sprite->setLayer(kind == OwnImage::Duplicate ? 30 : 31);
    sprite->setX(0.0f);
    sprite->setY(0.0f);
    // Arguments go alpha, red, green, blue, as in execImg. The outline gets alpha 255, no red or
    // green, and blue 255; other images are opaque white.
    if (kind == OwnImage::Duplicate)
        sprite->setColor(255.0f, 0.0f, 0.0f, 255.0f);
    else
        sprite->setColor(255.0f, 255.0f, 255.0f, 255.0f);
    // Taking the image sets its layer to the object's draw level.
    object->setImage(sprite);
    // The margins use the script-unit width and height, not the device ones.
    applyImageMargins(*object, width, height, ReflectMargins::AsVanish);
    object->setState(0);
    object->setActive(1);
}

// " 1 2 3" for 123, " - 5" for -5: a blank before every character of the
// decimal form.
std::string spacedDigits(std::int32_t number) {
    const std::string digits = std::to_string(number);
    std::string spaced;
    spaced.reserve(digits.size() * 2);
    for (char c : digits) {
        spaced += ' ';
        spaced += c;
    }
    return spaced;
}

std::uint32_t clampedChannel(R& runtime, std::int32_t id) {
    // The channel is truncated first, then held to 0..255: -20 gives 0 and 300 gives 255.
    return static_cast<std::uint32_t>(std::clamp(intChild(runtime, id), 0, 255));
}
}  // namespace

namespace handlers {

// Takes the sprite from the sprite manager by the node's name handle. Its blend comes from the
// node's type and its colour from alpha, red, green and blue. The object then takes it as its
// image, with margins reflected by option.
std::int32_t execImg(R& runtime, std::int32_t) {
    BulletObject* object = runtimeCurrentObject();
    SpriteManagerManager* sprites = g_spriteManagerManager;
    if (!object || !sprites) return R::kGoOn;
    BulletML_Node* node = runtime.getCurrentNode();
    float left, right, top, bottom, width, height;
    std::int32_t alpha, red, green, blue;
    // A precomputed array is read in the order left, right, top, bottom, width, height, alpha,
    // red, green, blue. Otherwise each child is evaluated on every run.
    if (node->hasFloatArray()) {
        float values[BulletML_Node::kFloatCount];
        node->getFloatArray(values);
        left = values[0], right = values[1], top = values[2], bottom = values[3];
        width = values[4], height = values[5];
        alpha = truncateToInt32(values[6]), red = truncateToInt32(values[7]);
        green = truncateToInt32(values[8]), blue = truncateToInt32(values[9]);
    } else {
        left = floatChild(runtime, kLeft), right = floatChild(runtime, kRight);
        top = floatChild(runtime, kTop), bottom = floatChild(runtime, kBottom);
        width = floatChild(runtime, kWidth), height = floatChild(runtime, kHeight);
        alpha = intChild(runtime, kAlpha), red = intChild(runtime, kRed);
        green = intChild(runtime, kGreen), blue = intChild(runtime, kBlue);
    }
    const std::uint8_t blend = blendOfType(node->getChildType(kImg));
    // Only the size is converted to device units. The rectangle passes as left, top, right,
    // bottom, an order that differs from the array's.
    Sprite* sprite = sprites->createSpriteForTexture(toDeviceX(width), toDeviceY(height), left, top, right, bottom,
                                                     node->getNameHandle());
    // An empty sprite pool: the object keeps its image.
    if (!sprite) return R::kGoOn;
    sprite->setBlend(blend);
    sprite->setColor(static_cast<float>(alpha), static_cast<float>(red), static_cast<float>(green),
                     static_cast<float>(blue));
    object->setImage(sprite);
    // The margins use the script-unit size, not the device size.
    applyImageMargins(*object, width, height, ReflectMargins::ByOption);
    object->setActive(1);
    return R::kGoOn;
}

std::int32_t execImgDirection(R& runtime, std::int32_t) {
    BulletObject* object = runtimeCurrentObject();
    if (!object) return R::kGoOn;
    // The mode is read from the node's type for this element, and the angle from its child.
    const std::int32_t mode = runtime.getCurrentNode()->getChildType(kImgDirection);
    float value = static_cast<float>(runtime.evalChild(kImgDirection));
    // Sync modes turn the angle by 180. They also set margins for a square of the larger side:
    // width 20 and height 40 give margins for 40 by 40.
    if (mode == kTypeSync || mode == kTypeSyncEdge) {
        value += 180.0f;
        const float side = std::max(object->getWidth(), object->getHeight());
        applyMarginTable(*object, side, side, ReflectMargins::ByOption);
    }
    object->setImageDirection(mode, value);
    return R::kGoOn;
}

std::int32_t execSetImgSize(R& runtime, std::int32_t) {
    BulletObject* object = runtimeCurrentObject();
    Sprite* image = object ? object->getImage() : nullptr;
    if (!image) return R::kGoOn;
    const float width = floatChild(runtime, kWidth);
    const float height = floatChild(runtime, kHeight);
    // A relative size adds to the current one, so a width of 10 on a 32-wide image gives 42. Any
    // other type replaces the size.
    if (runtime.getCurrentNode()->getChildType(kSetImgSize) == kTypeRelative) {
        image->addWidth(width);
        image->addHeight(height);
    } else {
        image->setWidth(width);
        image->setHeight(height);
    }
    // The object's size must be refreshed after the image changes. The margins then read the
    // image's resulting size, so relative changes count.
    object->updateSizeFromImage();
    applyImageMargins(*object, image->getWidth(), image->getHeight(), ReflectMargins::AsVanish);
    return R::kGoOn;
}

std::int32_t execChangeImgSize(R& runtime, std::int32_t) {
    Sprite* image = currentImage();
    if (!image) return R::kGoOn;
    const float width = floatChild(runtime, kWidth), height = floatChild(runtime, kHeight);
    // Unlike setimgsize, this leaves the object's size and margins as they are.
    image->changeSize(width, height, intChild(runtime, kTerm));
    return R::kGoOn;
}

std::int32_t execChangeColor(R& runtime, std::int32_t) {
    Sprite* image = currentImage();
    if (!image) return R::kGoOn;
    BulletML_Node* node = runtime.getCurrentNode();
    std::int32_t alpha, red, green, blue, term;
    // The array order is alpha, red, green, blue, term. Unlike setfontcolor, no channel is clamped
    // here.
    if (node->hasFloatArray()) {
        float values[BulletML_Node::kFloatCount];
        node->getFloatArray(values);
        alpha = truncateToInt32(values[0]), red = truncateToInt32(values[1]);
        green = truncateToInt32(values[2]), blue = truncateToInt32(values[3]);
        term = truncateToInt32(values[4]);
    } else {
        alpha = intChild(runtime, kAlpha), red = intChild(runtime, kRed);
        green = intChild(runtime, kGreen), blue = intChild(runtime, kBlue);
        term = intChild(runtime, kTerm);
    }
    image->changeColor(static_cast<float>(alpha), static_cast<float>(red), static_cast<float>(green),
                       static_cast<float>(blue), term);
    return R::kGoOn;
}

std::int32_t execSetImgUv(R& runtime, std::int32_t) {
    Sprite* image = currentImage();
    if (!image) return R::kGoOn;
    const float left = floatChild(runtime, kLeft), top = floatChild(runtime, kTop);
    const float right = floatChild(runtime, kRight), bottom = floatChild(runtime, kBottom);
    // The children are passed in the order left, top, right, bottom.
    image->setUV(left, top, right, bottom);
    return R::kGoOn;
}

std::int32_t execRotateImg(R& runtime, std::int32_t) {
    BulletObject* object = runtimeCurrentObject();
    if (!object) return R::kGoOn;
    const float direction = floatChild(runtime, kDirection);
    // Rotation goes through the object rather than the sprite, with the term as its last argument.
    object->rotateImage(direction, intChild(runtime, kTerm));
    return R::kGoOn;
}

std::int32_t execSetDrawLevel(R& runtime, std::int32_t) {
    if (BulletObject* object = runtimeCurrentObject()) object->setDrawLevel(intChild(runtime, kNum));
    return R::kGoOn;
}

std::int32_t execPreloadImg(R& runtime, std::int32_t) {
    BulletML_Node* node = runtime.getCurrentNode();
    // The file type "bmp" appends ".bmp", and any other type ".dds". The name text "ship" with
    // type bmp asks for "ship.bmp".
    const std::string file = nameText(node->getNameHandle()) +
                             (node->getChildType(kFile) == kTypeBmp ? ".bmp" : ".dds");
    // The returned texture is only checked. A failure logs a line naming the file, and the command
    // still goes on.
    TextureManager::Pointer texture = g_textureManager ? g_textureManager->getOrLoad(file) : nullptr;
    if (!texture) logLine(failureLine("ExBulletML_Runtime_Img", 1585, file));
    return R::kGoOn;
}

std::int32_t execImgString(R& runtime, std::int32_t) {
    giveOwnImage(runtime, OwnImage::Text);
    return R::kGoOn;
}

std::int32_t execCreateSurface(R& runtime, std::int32_t) {
    giveOwnImage(runtime, OwnImage::Surface);
    return R::kGoOn;
}

std::int32_t execCreateDupImg(R& runtime, std::int32_t) {
    giveOwnImage(runtime, OwnImage::Duplicate);
    return R::kGoOn;
}

std::int32_t execImgStringRef(R& runtime, std::int32_t) {
    BulletML_Node* node = runtime.getCurrentNode();
    // The first successful run links the target as the node's only child, and later runs reuse it.
    // A failed lookup adds nothing, so the next run looks again.
    if (!node->hasChildren()) {
        // The loader's link, else a lookup in the loaded script (which ends
        // the program on a missing label unless lookups are quiet).
        BulletML_Node* target = node->getRefTarget();
        BulletML_Node_Manager* document = R::getDocument();
        if (!target && document) target = document->findLabel(kImgString, node->getLabel());
        if (!target) return R::kGoOn;
        node->addChild(target);
    }
    // Without a current child, the node is passed over.
    if (!node->getCurrentChild()) return R::kGoOn;
    // Without a fresh parameter vector the labelled image is not entered.
    return runtime.enterRef(node) ? R::kGoOn : R::kLeave;
}

std::int32_t execSetString(R& runtime, std::int32_t) {
    // The text comes from the node itself. Without an image texture, nothing is written.
    if (Texture* texture = currentImageTexture()) texture->setString(runtime.getCurrentNode()->getText());
    return R::kGoOn;
}

std::int32_t execAddString(R& runtime, std::int32_t) {
    if (Texture* texture = currentImageTexture()) texture->addString(runtime.getCurrentNode()->getText());
    return R::kGoOn;
}

std::int32_t execSetStringNum(R& runtime, std::int32_t) {
    // The "num" child is truncated to an integer, then written with a blank before each character.
    if (Texture* texture = currentImageTexture()) texture->setString(spacedDigits(intChild(runtime, kNum)));
    return R::kGoOn;
}

std::int32_t execAddStringNum(R& runtime, std::int32_t) {
    if (Texture* texture = currentImageTexture()) texture->addString(spacedDigits(intChild(runtime, kNum)));
    return R::kGoOn;
}

std::int32_t execSetFontSize(R& runtime, std::int32_t) {
    Texture* texture = currentImageTexture();
    if (!texture) return R::kGoOn;
    const std::int32_t size = intChild(runtime, kHeight);
    // A height of 0 gives 24, the size giveOwnImage starts with; negative sizes pass through.
    texture->setFontSize(size == 0 ? 24 : size);
    return R::kGoOn;
}

std::int32_t execSetFontColor(R& runtime, std::int32_t) {
    Texture* texture = currentImageTexture();
    if (!texture) return R::kGoOn;
    // Each channel kept within 0..255, so that none spills into the next.
    const std::uint32_t red = clampedChannel(runtime, kRed);
    const std::uint32_t green = clampedChannel(runtime, kGreen);
    const std::uint32_t blue = clampedChannel(runtime, kBlue);
    // The channels pack as red, green, blue from the high byte down. Red 255, green 128 and blue 0
    // give 16744448.
    texture->setFontColor(red * 65536 + green * 256 + blue);
    return R::kGoOn;
}

std::int32_t execSetStringWait(R& runtime, std::int32_t) {
    if (Texture* texture = currentImageTexture())
        texture->setStringWait(static_cast<std::uint32_t>(intChild(runtime, kTerm)));
    return R::kGoOn;
}

std::int32_t execLoadSurface(R& runtime, std::int32_t) {
    if (Texture* texture = currentImageTexture())
        texture->loadSurface(nameText(runtime.getCurrentNode()->getNameHandle()));
    return R::kGoOn;
}

std::int32_t execClearSurface(R&, std::int32_t) {
    if (Texture* texture = currentImageTexture()) texture->clearSurface();
    return R::kGoOn;
}

std::int32_t execWaitDrawString(R&, std::int32_t) {
    Texture* texture = currentImageTexture();
    // With no image texture, or no glyphs pending, the script goes on at once.
    if (!texture || texture->getPendingGlyphs() <= 0) return R::kGoOn;
    // A press counts only when the query's low two bits are exactly 01: 1 and 5 count, 3 does not.
    const bool pressed = (queryInputForMode(0) & 3) == 1;
    const bool skipping = g_gameInfo && g_gameInfo->isSkipPressed() != 0;
    // Even after finishString, the handler yields this time. It goes on only on a later run that
    // finds no pending glyphs.
    if (pressed || skipping) texture->finishString();
    return R::kYield;
}

}  // namespace handlers
