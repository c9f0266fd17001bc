/*
 * Keeps a game object's position, size, motion, hit shapes and edge behaviour, and keeps up to
 * three sprites in step with it: a main image placed at the top-left corner and two shape images
 * placed from the hit shapes. Positions are held in virtual-screen units and converted to device
 * pixels only when written to sprites. setLeft and setTop send every corner move through
 * moveCorner, which applies the edge action of the side crossed (wrap, vanish, hide, reflect or
 * clamp), then moves the centre by the same amount and places the images again. A sprite the
 * object drops gets state 1 and its pointer is cleared.
 */
#include "objects/GameObject.h"

#include "graphics/D3DObject.h"
#include "graphics/Sprite.h"
#include "services/DebugInfo.h"
#include "services/Managers.h"
#include "services/Truncate.h"

namespace {
// Virtual-screen units to device pixels and back, through the device object;
// without one, or at the virtual size (640 x 480), the two are the same.
template <float (D3DObject::*kConvert)(float) const>
float throughDevice(float value) {
    const D3DObject* d3d = g_d3dObject;
    return d3d && !d3d->isIdentityScale() ? (d3d->*kConvert)(value) : value;
}
float deviceX(float x) { return throughDevice<&D3DObject::toDeviceX>(x); }
float deviceY(float y) { return throughDevice<&D3DObject::toDeviceY>(y); }
float virtualX(float x) { return throughDevice<&D3DObject::toVirtualX>(x); }
float virtualY(float y) { return throughDevice<&D3DObject::toVirtualY>(y); }

// Where a shape's image starts on one axis: a circle's from its centre less
// the radius, other shapes' from their rectangle's near side.
float shapeImageX(float centre, std::int32_t type, const HitShape& shape) {
    // A circle at centre 100 with offsetX 4 and radius 10 starts at 94; a rectangle with rectLeft
    // -8 starts at 92.
    return type == kShapeCircle ? centre + shape.offsetX - shape.radius : centre + shape.rectLeft;
}
float shapeImageY(float centre, std::int32_t type, const HitShape& shape) {
    return type == kShapeCircle ? centre + shape.offsetY - shape.radius : centre + shape.rectTop;
}
}  // namespace

GameObject::~GameObject() { releaseImages(); }

void GameObject::releaseImages() {
    if (!hasImages()) return;
    for (Sprite** image : {&mainImage_, &shape1Image_, &shape2Image_}) {
        // Sprites are finished with state 1 rather than deleted, and each pointer is nulled
        // whether it was set or not.
        if (*image) (*image)->setState(1);
        *image = nullptr;
    }
}

void GameObject::passActiveToImages(std::int32_t active) {
    for (Sprite* image : {mainImage_, shape1Image_, shape2Image_}) {
        if (image) image->setActive(active);
    }
}

void GameObject::passStateToImages(std::uint32_t state) {
    for (Sprite* image : {mainImage_, shape1Image_, shape2Image_}) {
        if (image) image->setState(state);
    }
}

void GameObject::copyFrom(GameObject& other) {
    // The copy starts inactive and in state 0, with flags and edge state cleared below; images are
    // not copied.
    active_ = 0;
    state_ = 0;
    centreX_ = other.centreX_;
    centreY_ = other.centreY_;
    width_ = other.width_;
    height_ = other.height_;
    // Derived from the copied centre and size rather than copied: a centre of 100 and a width of
    // 30 give a left of 85.
    left_ = centreX_ - width_ / 2.0f;
    top_ = centreY_ - height_ / 2.0f;
    velocityX_ = other.velocityX_;
    velocityY_ = other.velocityY_;
    accelX_ = other.accelX_;
    accelY_ = other.accelY_;
    rightBound_ = other.rightBound_;
    bottomBound_ = other.bottomBound_;
    leftBound_ = other.leftBound_;
    topBound_ = other.topBound_;
    hitShape1Type_ = other.hitShape1Type_;
    hitShape2Type_ = other.hitShape2Type_;
    // The radius squared and the rotation angle are not copied.
    for (auto [to, from] : {std::pair{&hitShape1_, &other.hitShape1_}, std::pair{&hitShape2_, &other.hitShape2_}}) {
        to->offsetX = from->offsetX;
        to->offsetY = from->offsetY;
        to->radius = from->radius;
        to->rectLeft = from->rectLeft;
        to->rectTop = from->rectTop;
        to->rectRight = from->rectRight;
        to->rectBottom = from->rectBottom;
    }
    buzzCount_ = other.buzzCount_;
    drawLevel_ = other.drawLevel_;
    kind_ = other.kind_;
    attributeBits_ = other.attributeBits_;
    for (int i = 0; i < 4; ++i) edgeAction_[i] = other.edgeAction_[i];
    flags_ = 0;
    edgeEvents_ = 0;
    edgeMode_ = 0;
}

void GameObject::resetMotion() {}

void GameObject::setFlags(std::uint32_t flags) {
    using namespace object_flag;
    // A revenge flag is refused while either to-item flag is set, with nothing changed; otherwise
    // the new flags replace the whole set.
    if ((flags & kRevenge) && (flags_ & (kToItemNear | kToItemByCommand))) return;
    flags_ = flags;
    // Setting revenge drops shape image 1; shape image 2 stays.
    if ((flags & kRevenge) && shape1Image_) {
        shape1Image_->setState(1);
        shape1Image_ = nullptr;
    }
}

void GameObject::addFlags(std::uint32_t flags) {
    using namespace object_flag;
    if ((flags & kRevenge) && (flags_ & (kToItemNear | kToItemByCommand))) return;
    flags_ |= flags;
    // Tested on the combined flags, so any addFlags while revenge is already set also drops shape
    // image 1.
    if ((flags_ & kRevenge) && shape1Image_) {
        shape1Image_->setState(1);
        shape1Image_ = nullptr;
    }
}

void GameObject::clearFlags(std::uint32_t flags) {
    if (flags_ & flags) flags_ &= ~flags;
}

// Near is the left or top edge, far the right or bottom one. The corner is
// written before an action runs, as the actions' overrides may read it.
template <bool kVertical>
void GameObject::moveCorner(float to) {
    using namespace edge_action;
    float& corner = kVertical ? top_ : left_;
    float& nearBound = kVertical ? topBound_ : leftBound_;
    float& farBound = kVertical ? bottomBound_ : rightBound_;
    // edgeAction_ holds right, left, bottom, top; edge events 1, 2, 4, 8.
    constexpr int kFarSlot = kVertical ? 2 : 0;
    constexpr std::uint8_t kFarEvent = kVertical ? 4 : 1;
    const float old = corner;
    corner = to;
    // Only a corner strictly between the bounds is left as written; landing on a bound counts as
    // crossing it: with a right bound of 600, a move to 600 takes the far action.
    if (!(nearBound < to && to < farBound)) {
        // NaN reaches no bound test as true and takes the near action.
        const bool far = to >= farBound;
        // Horizontally, far uses slot 0 (right) and near slot 1 (left); vertically, slots 2 and 3.
        const int slot = far ? kFarSlot : kFarSlot + 1;
        switch (edgeAction_[slot]) {
        case kWrap:
            // Leaving at one side re-enters at the other: with bounds -32 and 640, a move to 650
            // puts the corner at -32.
            corner = far ? nearBound : farBound;
            break;
        case kVanish:
            // The corner keeps the crossed position; only the state changes.
            setState(1);
            break;
        case kHide:
            corner = far ? farBound : nearBound;
            setActive(0);
            break;
        case kReflect: {
            // Only an object moving into the edge turns back.
            const float velocity = kVertical ? velocityY_ : velocityX_;
            if (far ? !(velocity > 0.0f) : !(velocity < 0.0f)) break;
            if (reflectCount_ == 0) {
                // Out of reflections: the edge lets the object leave the field.
                edgeAction_[slot] = kVanish;
                if (far) {
                    // Both bounds move out to the field's edge, the near one less the object's
                    // size (fieldLeft 0 and width 32 give -32), so the object leaves the field
                    // fully before the vanish action fires.
                    farBound = static_cast<float>(kVertical ? fieldBottom_ : fieldRight_);
                } else {
                    nearBound = static_cast<float>(kVertical ? fieldTop_ : fieldLeft_) - (kVertical ? height_ : width_);
                }
            } else {
                // A negative count reflects without limit, as only positive counts are
                // decremented.
                if (reflectCount_ > 0) --reflectCount_;
                // The events are right 1, left 2, bottom 4, top 8.
                edgeEvents_ |= far ? kFarEvent : kFarEvent * 2;
                corner = far ? farBound : nearBound;
            }
            break;
        }
        default:  // 0, 3 and every value above 5 clamp
            corner = far ? farBound : nearBound;
            break;
        }
    }
    // The centre follows the corner by the same amount (not recomputed from
    // the size, which the image may have changed since).
    if constexpr (kVertical) {
        if (mainImage_) mainImage_->setY(deviceY(top_));
        centreY_ += top_ - old;
        placeShapeImagesY();
    } else {
        if (mainImage_) mainImage_->setX(deviceX(left_));
        centreX_ += left_ - old;
        placeShapeImagesX();
    }
}

void GameObject::setLeft(float x) { moveCorner<false>(x); }

void GameObject::setTop(float y) { moveCorner<true>(y); }

void GameObject::placeShapeImagesX() {
    // Each shape image's start is converted to device pixels only here.
    if (shape1Image_) shape1Image_->setX(deviceX(shapeImageX(centreX_, hitShape1Type_, hitShape1_)));
    if (shape2Image_) shape2Image_->setX(deviceX(shapeImageX(centreX_, hitShape2Type_, hitShape2_)));
}

void GameObject::placeShapeImagesY() {
    if (shape1Image_) shape1Image_->setY(deviceY(shapeImageY(centreY_, hitShape1Type_, hitShape1_)));
    if (shape2Image_) shape2Image_->setY(deviceY(shapeImageY(centreY_, hitShape2Type_, hitShape2_)));
}

// (Shape images are rare: the call is skipped for an object without.)
void GameObject::placeImagesX() {
    if (mainImage_) mainImage_->setX(deviceX(left_));
    if (shape1Image_ || shape2Image_) placeShapeImagesX();
}

void GameObject::placeImagesY() {
    if (mainImage_) mainImage_->setY(deviceY(top_));
    if (shape1Image_ || shape2Image_) placeShapeImagesY();
}

float GameObject::hitDistanceSquared(float x, float y) const {
    // Squared, so callers can compare against a squared radius: a point 3 across and 4 down from
    // the hit point gives 25.
    const float dx = x - getHitX();
    const float dy = y - getHitY();
    return dx * dx + dy * dy;
}

void GameObject::setEdgeBoundsMax(float dx, float dy) {
    // Offsets from the field: a dx of 32 with fieldRight_ 640 gives a right bound of 672.
    rightBound_ = static_cast<float>(fieldRight_) + dx;
    bottomBound_ = static_cast<float>(fieldBottom_) + dy;
}

void GameObject::setEdgeBoundsMin(float dx, float dy) {
    leftBound_ = static_cast<float>(fieldLeft_) + dx;
    topBound_ = static_cast<float>(fieldTop_) + dy;
}

void GameObject::setEdgeAction(std::int32_t axis, std::int32_t side, std::int32_t action) {
    if (axis < 0 || axis > 1) {
        logFailure("GameObject", 689, E_FAIL);
        return;
    }
    if (side < 0 || side > 1) {
        logFailure("GameObject", 698, E_FAIL);
        return;
    }
    // Axis 0 with side 0 or 1 picks right or left; axis 1 picks bottom or top, matching
    // moveCorner's slot order.
    edgeAction_[axis * 2 + side] = static_cast<std::uint8_t>(action);
}

void GameObject::setAllEdgeActions(std::int32_t action) {
    for (std::uint8_t& edge : edgeAction_) edge = static_cast<std::uint8_t>(action);
}

void GameObject::layerImages(std::int32_t level) {
    if (mainImage_) mainImage_->setLayer(level);
    // The shape images always draw one and two layers above the main image.
    if (shape1Image_) shape1Image_->setLayer(level + 1);
    if (shape2Image_) shape2Image_->setLayer(level + 2);
}

Sprite* GameObject::setImage(Sprite* sprite) {
    // A null sprite leaves the current image in place and returns null.
    if (!sprite) return nullptr;
    if (mainImage_) mainImage_->setState(1);
    mainImage_ = sprite;
    // The size comes from the new sprite, and left and top are placed around the unchanged centre.
    updateSizeFromImage();
    sprite->setLayer(drawLevel_);
    sprite->setActive(active_);
    if (shape1Image_) {
        shape1Image_->setLayer(drawLevel_ + 1);
        shape1Image_->setActive(active_);
    }
    if (shape2Image_) {
        shape2Image_->setLayer(drawLevel_ + 2);
        shape2Image_->setActive(active_);
    }
    return sprite;
}

void GameObject::setShapeImages(Sprite* shape1, Sprite* shape2) {
    // A sprite passed in again keeps running; only a replaced one is finished, and null arguments
    // clear the slots.
    if (shape1Image_ && shape1Image_ != shape1) shape1Image_->setState(1);
    if (shape2Image_ && shape2Image_ != shape2) shape2Image_->setState(1);
    shape1Image_ = shape1;
    shape2Image_ = shape2;
    setDrawLevel(drawLevel_);
    placeShapeImagesX();
    placeShapeImagesY();
}

void GameObject::updateSizeFromImage() {
    if (!mainImage_) return;
    // Sprite sizes are in device pixels and converted back to virtual units; at the virtual size,
    // a width of 32 stays 32.
    width_ = virtualX(mainImage_->getWidth());
    height_ = virtualY(mainImage_->getHeight());
    left_ = centreX_ - width_ / 2.0f;
    top_ = centreY_ - height_ / 2.0f;
}
