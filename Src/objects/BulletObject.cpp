/*
 * Gives a pooled game object its behaviour: up to four script runtimes it owns (main, present,
 * revenge, damage), a family of children kept as a doubly linked sibling list under familyOwner_,
 * and the per-frame motion steps. Direction is held in degrees with its sine and minus cosine
 * cached, and recomputeVelocity sets the velocity to those times speed_, so 0 degrees moves
 * towards negative y and 90 degrees towards positive x. destroy unlinks the object and, unless
 * pins_ holds it, runs the destructor in place and returns the block to BulletObjectAllocator;
 * unpin finishes a deferred release. Methods that touch the main runtime call settleWait first.
 */
#include "objects/BulletObject.h"

#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "graphics/Sprite.h"
#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "objects/BulletObjectStep.h"
#include "objects/IntBulletObjectManager.h"
#include "runtime/ExBulletML_Runtime.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "services/SineTable.h"

namespace {
// Whole turns off an angle above 360 or below -360; 360 and -360 stay. The
// same result as subtracting 360 until it fits (exact wherever those
// subtractions are, |d| < 2^27), but it ends for every input (infinity gives
// NaN).
float reduceTurns(float degrees) {
    if (degrees > 360.0f) {
        // For example, 725 gives 5, while 720 leaves a remainder of 0 and is returned as 360.
        const float rest = static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0));
        return rest == 0.0f ? 360.0f : rest;
    }
    if (degrees < -360.0f) {
        // fmod keeps the sign of the degrees: -725 gives -5, and -720 gives -360.
        const float rest = static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0));
        return rest == 0.0f ? -360.0f : rest;
    }
    return degrees;
}

// Whole turns off an angle at or beyond +-360, into (-360, 360).
float reduceTurnsOpen(float degrees) {
    // 370 gives 10, 360 gives 0, and -370 gives -10.
    if (degrees >= 360.0f || degrees <= -360.0f) {
        // + 0.0 turns the remainder -0 of a negative multiple into the +0
        // that repeated additions give.
        return static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0) + 0.0);
    }
    return degrees;
}

using sine_table::kDegreesPerRadian;
}  // namespace

BulletObject::~BulletObject() {
    // An object given back to its pool let go of everything on destroy.
    if (holdsResources()) releaseResources();
}

void BulletObject::releaseResources() {
    settleWait();
    // One after the other, each let go of before it is destroyed (written
    // out: this runs for every object destroyed).
    const auto release = [](ExBulletML_Runtime*& runtime) {
        // The pointer is cleared before destroy runs, so nothing reached from destroy finds the
        // runtime still on this object.
        ExBulletML_Runtime* held = runtime;
        runtime = nullptr;
        if (held) held->destroy();
    };
    release(mainRuntime_);
    release(presentRuntime_);
    release(revengeRuntime_);
    release(damageRuntime_);
    // Children are unlinked, not destroyed, and each loses its parent link.
    if (familyOwner_) familyOwner_->removeChild(this);
    parent_ = nullptr;
    while (firstChild_) {
        BulletObject* child = firstChild_;
        removeChild(child);
        child->parent_ = nullptr;
    }
    releaseImages();
}

ResourceObject* BulletObject::destroy(std::uint32_t) {
    // The object is unlinked from its list, the target tables and the manager before any resource
    // is let go of.
    if (list_) list_->detach(this);
    IntBulletObjectManager::forgetTargets(this);
    if (g_bulletObjectManager) g_bulletObjectManager->forgetObject(this);
    releaseResources();
    // pins_ counts references that still name the object; the block then waits for the last unpin.
    if (pins_ > 0) {
        // A reference still names it: keep the block and the last values, and
        // read as dead.
        released_ = 1;
        if (state_ == 0) state_ = 1;
        active_ = 0;
        return this;
    }
    // After this the memory belongs to the allocator again; the returned pointer names that block.
    giveBlockBack();
    return this;
}

void BulletObject::giveBlockBack() {
    // The address is kept before the destructor runs. The destructor is called directly because
    // the block goes back to BulletObjectAllocator instead of being freed, and nothing of the
    // object may be used afterwards.
    void* block = this;
    this->~BulletObject();
    BulletObjectAllocator::instance().giveBack(block);
}

void BulletObject::unpin() {
    if (pins_ > 0) --pins_;
    // The last unpin of an object that destroy already released returns its block, so unpin must
    // be the caller's last use of it.
    if (pins_ == 0 && released_) giveBlockBack();
}

void BulletObject::init() {
    ResourceObject::init();
    resetMotion();
    // A vital of -1 is not positive, so addVital adds to it without the clamp at zero.
    vital_ = -1.0f;
    prateRate_ = 0.0f;
    score_ = 0;
    groupId_ = 0;
    extraWords_[0] = 0;
    extraWords_[1] = 0;
    extraWords_[2] = 1024;
    // The runtimes are stopped and let go; they go back to their pool rather
    // than being lost to it.
    settleWait();
    for (ExBulletML_Runtime** runtime : {&mainRuntime_, &presentRuntime_, &revengeRuntime_, &damageRuntime_}) {
        ExBulletML_Runtime* held = *runtime;
        *runtime = nullptr;
        if (held) {
            // Each runtime is stopped with flag 1 before it is destroyed.
            held->stop(1);
            held->destroy();
        }
    }
    // The object linked as parent is killed and the link cleared.
    if (BulletObject* parent = parent_) {
        // setState(1) also stops the parent's runtimes; setParent(nullptr) then takes this object
        // out of the parent's child list.
        parent->setState(1);
        setParent(nullptr);
    }
    turn_.runtimeActive = 0;
    turn_.damageArmed = 0;
}

void BulletObject::setState(std::uint32_t state) {
    settleWait();
    // The three taken before any is stopped, one by one rather than looped
    // over a list: every vanishing bullet comes through here.
    ExBulletML_Runtime* const main = mainRuntime_;
    ExBulletML_Runtime* const present = presentRuntime_;
    ExBulletML_Runtime* const revenge = revengeRuntime_;
    const auto flag = static_cast<std::int32_t>(state);
    if (main) main->stop(flag);
    if (present) present->stop(flag);
    if (revenge) revenge->stop(flag);
    // The damage runtime is not stopped here; only the three above are.
    GameObject::setState(state);
}

void BulletObject::resetMotion() {
    // setDirection recomputes the velocity from the speed_ already held, which this method leaves
    // unchanged, so the velocity points along 0 degrees.
    setDirection(0.0f);
    targetDirection_ = 0.0f;
    directionStep_ = 0.0f;
    targetSpeed_ = 0.0f;
    speedStep_ = 0.0f;
    imageAngle_ = 0.0f;
    spinStep_ = 0.0f;
    accelTargetX_ = 0.0f;
    accelTargetY_ = 0.0f;
    accelStepX_ = 0.0f;
    accelStepY_ = 0.0f;
    prateRate_ = 0.0f;
    switches_.directionChange = 0;
    switches_.speedChange = 0;
    switches_.accel = 0;
    spinOn_ = 0;
    imageAngleMode_ = image_angle::kNone;
    switches_.imageAngle = 0;
    spinFrames_ = 0;
    accelFrames_ = 0;
    age_ = 0;
    timers_.invincibleFrames = 0;
    extraWords_[0] = 0;
    extraWord2_ = 0;
    extraWord3_ = 0;
    extraFlag_ = 0;
    breakable_ = 1;
}

void BulletObject::setFlags(std::uint32_t flags) {
    GameObject::setFlags(flags);
    // Flags pass down only when the change includes kRevenge, bit 8 of attributeBits_ is clear and
    // childLink_ is 1. Children then get kRevengeFromParent too, and their own setFlags passes it
    // on under the same test.
    if (firstChild_ && !(attributeBits_ & 8) && (flags & object_flag::kRevenge) && childLink_ == 1) {
        for (BulletObject* child = firstChild_; child; child = child->nextSibling_) {
            child->setFlags(flags | object_flag::kRevengeFromParent);
        }
    }
}

void BulletObject::addFlags(std::uint32_t flags) {
    GameObject::addFlags(flags);
    if (firstChild_ && !(attributeBits_ & 8) && (flags & object_flag::kRevenge) && childLink_ == 1) {
        for (BulletObject* child = firstChild_; child; child = child->nextSibling_) {
            child->addFlags(flags | object_flag::kRevengeFromParent);
        }
    }
}

void BulletObject::clearFlags(std::uint32_t flags) {
    GameObject::clearFlags(flags);
    // Clearing passes the same flags down, without kRevengeFromParent.
    if (firstChild_ && !(attributeBits_ & 8) && (flags & object_flag::kRevenge) && childLink_ == 1) {
        for (BulletObject* child = firstChild_; child; child = child->nextSibling_) child->clearFlags(flags);
    }
}

void BulletObject::copyMotionFrom(BulletObject& other) {
    copyFrom(other);
    // takeDirection keeps the other's direction as it is, without reducing it.
    takeDirection(other.direction_);
    speed_ = other.speed_;
    // targetSpeed_ is set to the other's current speed, not to its target.
    targetSpeed_ = other.speed_;
    timers_.invincibleFrames = other.timers_.invincibleFrames;
    targetDirection_ = other.targetDirection_;
    directionStep_ = other.directionStep_;
    directionFrames_ = other.directionFrames_;
    accelTargetX_ = other.accelTargetX_;
    accelTargetY_ = other.accelTargetY_;
    accelStepX_ = other.accelStepX_;
    accelStepY_ = other.accelStepY_;
    accelFrames_ = other.accelFrames_;
    breakable_ = other.breakable_;
    extraFlag_ = other.extraFlag_;
    extraWords_[1] = other.extraWords_[1];
    extraWords_[2] = other.extraWords_[2];
    extraWord2_ = other.extraWord2_;
    extraWord3_ = other.extraWord3_;
    // age_ at 0 makes parentMove add the parent's velocity on the copy's next frame.
    age_ = 0;
    timers_.countdown = 0;
    prateRate_ = 0.0f;
    extraWords_[0] = 0;
}

std::int32_t BulletObject::runMainOrRevenge() {
    settleWait();
    // Returns 1 when no runtime is active.
    if (!turn_.runtimeActive) return 1;
    if (flags_ & object_flag::kRevenge) {
        if (revengeRuntime_) return revengeRuntime_->run();
        // A revenge object without a revenge script dies as soon as its countdown reaches 0, and 0
        // is returned.
        if (timers_.countdown == 0) setState(1);
        return 0;
    }
    return mainRuntime_ ? mainRuntime_->run() : 1;
}

std::int32_t BulletObject::runPresent() { return runPresentScript(); }

std::int32_t BulletObject::runDamage() { return runDamageScript(); }

void BulletObject::takeDirection(float degrees) {
    // The sine and minus cosine are cached here; the velocity is not touched until
    // recomputeVelocity runs.
    direction_ = degrees;
    directionSin_ = sine_table::sinDeg(degrees);
    directionMinusCos_ = -sine_table::cosDeg(degrees);
}

void BulletObject::recomputeVelocity() {
    // For example, 90 degrees at speed 2 gives about (2, 0), 0 degrees gives (0, -2), and 180
    // degrees gives about (0, 2).
    velocityX_ = directionSin_ * speed_;
    velocityY_ = directionMinusCos_ * speed_;
}

void BulletObject::setDirection(float degrees) {
    // After setDirection, direction_ lies within [-360, 360].
    takeDirection(reduceTurns(degrees));
    recomputeVelocity();
}

void BulletObject::setSpeed(float speed) {
    speed_ = speed;
    recomputeVelocity();
}

void BulletObject::setDirectionAndSpeed(float degrees, float speed) {
    // setDirection works the velocity out from the speed already in place.
    speed_ = speed;
    setDirection(degrees);
}

void BulletObject::changeSpeed(float target, std::int32_t frames) {
    // A count of 0 is taken as 1, so the change ends on the next step instead of dividing by zero.
    if (frames == 0) frames = 1;
    targetSpeed_ = target;
    speedFrames_ = frames;
    // For example, speed 1 with a target of 4 over 3 frames gives a step of 1 a frame.
    speedStep_ = (target - speed_) / static_cast<float>(frames);
    switches_.speedChange = 1;
}

void BulletObject::changeDirectionRelative(float value, std::int32_t frames) {
    if (frames == 0) frames = 1;
    // value is the whole turn: direction 10 with a value of 90 over 3 frames gives target 100 and
    // 30 a frame.
    startDirectionChange(direction_ + value, value / static_cast<float>(frames), frames);
}

void BulletObject::changeDirectionSequence(float value, std::int32_t frames) {
    if (frames == 0) frames = 1;
    // value is the turn per frame: 5 over 4 frames puts the target 20 degrees on.
    startDirectionChange(direction_ + value * static_cast<float>(frames), value, frames);
}

void BulletObject::changeDirectionAbsolute(float angle, std::int32_t frames) {
    if (frames == 0) frames = 1;
    // The direction is first brought into (-360, 360) and its sine and cosine are taken again; the
    // velocity is left as it was.
    takeDirection(reduceTurnsOpen(direction_));
    // The turn goes the short way round: the target is moved a whole turn
    // when it lies more than half a turn from the direction now.
    float turnTo = angle;
    // For example, direction 10 and angle 350 differ by 340, more than half a turn, so the target
    // becomes -10, a 20-degree turn back.
    if (angle - direction_ > 180.0f) turnTo = angle - 360.0f;
    // Direction 350 and angle 10 differ by -340, below -180, so the target becomes 370, 20 degrees
    // forward.
    const float target = turnTo - direction_ < -180.0f ? turnTo + 360.0f : turnTo;
    startDirectionChange(target, (target - direction_) / static_cast<float>(frames), frames);
}

// The direction moves by `step` a frame for `frames` frames towards `target`.
void BulletObject::startDirectionChange(float target, float step, std::int32_t frames) {
    targetDirection_ = target;
    directionStep_ = step;
    directionFrames_ = frames;
    switches_.directionChange = 1;
}

void BulletObject::setAccel(float x, float y, std::int32_t frames) {
    if (frames == 0) frames = 1;
    accelTargetX_ = x;
    accelTargetY_ = y;
    // x and y are totals over the term: x = 3 over 3 frames adds 1 a frame to velocityX_.
    accelStepX_ = x / static_cast<float>(frames);
    accelStepY_ = y / static_cast<float>(frames);
    accelFrames_ = frames;
    switches_.accel = 1;
}

void BulletObject::rotateImage(float step, std::int32_t frames) {
    if (frames == 0) frames = 1;
    spinStep_ = step;
    spinFrames_ = frames;
    spinOn_ = 1;
    // The hit shapes take the image angle plus the direction at once; stepImageAngle then adds
    // spinStep_ each frame in the spin modes.
    const float angle = reduceTurns(imageAngle_ + direction_);
    if (isRotatedShape(hitShape1Type_)) {
        hitShape1_.angle = angle;
        if (shape1Image_) shape1Image_->setAngle(static_cast<std::uint32_t>(hitShape1Type_), angle);
    }
    if (isRotatedShape(hitShape2Type_)) {
        hitShape2_.angle = angle;
        if (shape2Image_) shape2Image_->setAngle(static_cast<std::uint32_t>(hitShape2Type_), angle);
    }
}

void BulletObject::setImageDirection(std::int32_t mode, float angle) {
    imageAngleMode_ = mode;
    // Any mode other than kNone turns on the per-frame image-angle step.
    switches_.imageAngle = mode != image_angle::kNone ? 1 : 0;
    imageAngle_ = angle;
}

void BulletObject::addVital(float delta) {
    // Only a positive vital is clamped: 5 with -8 gives 0, while -1 with -8 gives -9.
    if (vital_ > 0.0f) {
        vital_ += delta;
        if (vital_ < 0.0f) vital_ = 0.0f;
    } else {
        vital_ += delta;
    }
}

std::int32_t BulletObject::getScoreDigits() const {
    // The value is widened to 64 bits before its absolute value is taken. 0 gives one digit, and
    // -250 gives three.
    std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(score_));
    std::int32_t digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

std::int32_t BulletObject::getScoreMagnitude() const {
    std::int32_t magnitude = 1;
    // Ten to the power of the digits minus one: a score of 250 gives 100, and 0 gives 1.
    for (std::int32_t i = 1; i < getScoreDigits(); ++i) magnitude *= 10;
    return magnitude;
}

void BulletObject::stepCollectDelay() {
    if (collectDelay_ > 0) {
        --collectDelay_;
        // kCollecting is added on the frame the delay reaches 0; a delay already at 0 or below
        // does nothing.
        if (collectDelay_ == 0) addFlags(object_flag::kCollecting);
    }
}

void BulletObject::setMainRuntime(ExBulletML_Runtime* runtime) {
    settleWait();
    // Setting the runtime it already holds does not destroy it.
    if (mainRuntime_ && mainRuntime_ != runtime) mainRuntime_->destroy();
    mainRuntime_ = runtime;
    // True only for a runtime whose dynamic type is exactly ExBulletML_Runtime, not a type derived
    // from it.
    mainRuntimeIsBase_ = runtime && typeid(*runtime) == typeid(ExBulletML_Runtime);
    // The runtime is marked active even when it is null; runMainOrRevenge then returns 1 for it.
    turn_.runtimeActive = 1;
}

void BulletObject::setPresentRuntime(ExBulletML_Runtime* runtime) {
    // The same replacement rule as the main runtime, without settleWait or the active mark.
    if (presentRuntime_ && presentRuntime_ != runtime) presentRuntime_->destroy();
    presentRuntime_ = runtime;
}

void BulletObject::setRevengeRuntime(ExBulletML_Runtime* runtime) {
    if (revengeRuntime_ && revengeRuntime_ != runtime) revengeRuntime_->destroy();
    revengeRuntime_ = runtime;
}

void BulletObject::setDamageRuntime(ExBulletML_Runtime* runtime) {
    if (damageRuntime_ && damageRuntime_ != runtime) damageRuntime_->destroy();
    damageRuntime_ = runtime;
}

void BulletObject::restartMainRuntime() {
    settleWait();
    if (mainRuntime_) mainRuntime_->restart();
}

void BulletObject::restartDamageRuntime() {
    if (damageRuntime_) damageRuntime_->restart();
}

bool BulletObject::isMainRuntimeRunning() const {
    settleWait();
    return mainRuntime_ && mainRuntime_->isActive();
}

ExBulletML_Runtime* BulletObject::getMainRuntime() const {
    settleWait();
    return mainRuntime_;
}

bool BulletObject::isDamageRuntimeRunning() const {
    // The damage runtime counts as running only while turn_.damageArmed is set.
    return turn_.damageArmed && damageRuntime_ && damageRuntime_->isActive();
}

void BulletObject::setParent(BulletObject* parent) {
    // The parent link and the parent's child list go together, so a parent's
    // destruction always reaches every object that names it.
    if (parent) {
        parent->addChild(this);
        // addChild can refuse, for a cycle. The link is then left empty instead of naming an
        // object that does not list this one.
        parent_ = familyOwner_ == parent ? parent : nullptr;
    } else {
        if (familyOwner_) familyOwner_->removeChild(this);
        parent_ = nullptr;
    }
}

void BulletObject::addChild(BulletObject* child) {
    // A child already here changes nothing and keeps its place.
    if (!child || child->familyOwner_ == this) return;
    // No cycles: an object cannot become a child of itself or of its own
    // descendants (every family walk would never end).
    for (BulletObject* ancestor = this; ancestor; ancestor = ancestor->familyOwner_) {
        // For example, if A owns B, then B->addChild(A) meets A on the walk up from B and returns.
        if (ancestor == child) return;
    }
    // A child moves from its old owner's list to the end of this one.
    if (child->familyOwner_) child->familyOwner_->removeChild(child);
    child->familyOwner_ = this;
    child->prevSibling_ = lastChild_;
    child->nextSibling_ = nullptr;
    if (lastChild_) {
        lastChild_->nextSibling_ = child;
    } else {
        firstChild_ = child;
    }
    lastChild_ = child;
}

void BulletObject::removeChild(BulletObject* child) {
    // Only a child of this object is unlinked; anything else is ignored.
    if (!child || child->familyOwner_ != this) return;
    if (child->prevSibling_) {
        child->prevSibling_->nextSibling_ = child->nextSibling_;
    } else {
        firstChild_ = child->nextSibling_;
    }
    if (child->nextSibling_) {
        child->nextSibling_->prevSibling_ = child->prevSibling_;
    } else {
        lastChild_ = child->prevSibling_;
    }
    child->prevSibling_ = nullptr;
    child->nextSibling_ = nullptr;
    child->familyOwner_ = nullptr;
    // The parent link goes only if it named this object.
    if (child->parent_ == this) child->parent_ = nullptr;
}

std::int32_t BulletObject::countChildren() const {
    std::int32_t count = 0;
    for (BulletObject* child = firstChild_; child; child = child->nextSibling_) ++count;
    return count;
}

void BulletObject::detachFamily() {
    // childLink_ at 0 stops setFlags, addFlags and clearFlags from reaching children.
    childLink_ = 0;
    if (familyOwner_) familyOwner_->removeChild(this);
    parent_ = nullptr;
    while (firstChild_) removeChild(firstChild_);
}

void BulletObject::dropProtectedChildren() {
    using namespace object_flag;
    BulletObject* child = firstChild_;
    while (child) {
        // The next sibling is kept first, because removeChild clears the child's links.
        BulletObject* next = child->nextSibling_;
        if (child->flags_ & (kToItemNear | kToItemByCommand | kBreakUp)) removeChild(child);
        child = next;
    }
}

void BulletObject::setFlagsOnChildren(std::uint32_t flags) {
    // Only direct children are named here; addFlags may carry a revenge flag further down.
    for (BulletObject* child = firstChild_; child; child = child->nextSibling_) child->addFlags(flags);
}

// Every descendant that follows its parent on the axis `follow` names, depth
// first: the child takes `step`, then its own followers; a child that does not
// follow ends its branch.
template <class Step>
void BulletObject::forEachFollower(std::uint32_t follow, const Step& step) {
    for (BulletObject* child = firstChild_; child; child = child->nextSibling_) {
        if (child->flags_ & follow) {
            step(*child);
            // The recursion uses the same axis flag, so a grandchild follows only through a child
            // that follows.
            child->forEachFollower(follow, step);
        }
    }
}

void BulletObject::moveChildrenX(float d) {
    forEachFollower(object_flag::kFollowParentX, [d](BulletObject& child) { child.moveX(d); });
}

void BulletObject::moveChildrenY(float d) {
    forEachFollower(object_flag::kFollowParentY, [d](BulletObject& child) { child.moveY(d); });
}

void BulletObject::shiftChildrenX(float d) {
    forEachFollower(object_flag::kFollowParentX, [d](BulletObject& child) { child.shiftX(d); });
}

void BulletObject::shiftChildrenY(float d) {
    forEachFollower(object_flag::kFollowParentY, [d](BulletObject& child) { child.shiftY(d); });
}

void BulletObject::changeImageColor(std::uint32_t packed, std::int32_t frames) {
    if (mainImage_) mainImage_->changeColor(packed, frames);
}

// Compared with the pool's shared empty name, so any other name counts as a name.
bool BulletObject::hasWideName() const { return wideName_ != WideNamePool::instance().emptyName(); }

bool BulletObject::playerDisplacement(float& dx, float& dy) const {
    const BulletObjectManager* manager = g_bulletObjectManager;
    const BulletObject* player = manager ? manager->getPlayer() : nullptr;
    if (!player) return false;
    FrameCounter* frames = g_frameCounter;
    // The player's centre less the position FrameCounter recorded. Without a counter the move is
    // 0, but the result is still true.
    dx = frames ? player->centreX_ - frames->getPlayerX() : 0.0f;
    dy = frames ? player->centreY_ - frames->getPlayerY() : 0.0f;
    return true;
}

void BulletObject::update() { stepMotion(); }

void BulletObject::stepTurnsAndChanges() {
    // 2-3. Acceleration: the last step stays in effect after the term.
    if (switches_.accel) {
        accelFrames_ = wrapDecrement(accelFrames_);
        // Below 0 the acceleration is cut to nothing.
        if (accelFrames_ < 0) {
            accelX_ = 0.0f;
            accelY_ = 0.0f;
        } else {
            accelX_ = accelStepX_;
            accelY_ = accelStepY_;
            if (accelFrames_ == 0) switches_.accel = 0;
        }
    }
    // Added every frame, whether or not the switch is on.
    velocityX_ += accelX_;
    velocityY_ += accelY_;

    // 4. Speed change.
    if (switches_.speedChange) stepSpeedChange();

    // 5. A reflection of the last move mirrors the direction now.
    if (edgeEvents_ == 0) {
        // Nothing happened at an edge.
    } else if (edgeEvents_ & 15) {
        if (kind_ >= object_kind::kFirstItem && kind_ <= object_kind::kLastItem &&
            (flags_ & object_flag::kCollecting)) {
            // A collecting item does not bounce: the event is dropped.
            edgeEvents_ = 0;
        } else {
            // Bits in mask 3 flip the x velocity, so 45 becomes 315; bits in mask 12 flip the y
            // velocity, so 45 becomes 135. The value 16 then marks that a mirror happened.
            if (edgeEvents_ & 3) setDirection(360.0f - direction_);
            if (edgeEvents_ & 12) setDirection(180.0f - direction_);
            edgeEvents_ = 16;
        }
    } else {
        // No edge bit is set: the mark left by an earlier mirror is cleared.
        edgeEvents_ = 0;
    }

    // 6. Image angle (nothing to do in the plain mode).
    if (imageAngleMode_ != image_angle::kNone) stepImageAngle();

    // 7. Direction change.
    if (switches_.directionChange) stepDirectionChange();

    // 8. Homing: a shot turns to the enemy it has locked on.
    if (kind_ == object_kind::kShot && targetTag_ != 0) {
        if (BulletObjectManager* manager = g_bulletObjectManager) {
            BulletObject* enemy = manager->getEnemyManager()->findTarget(static_cast<std::uint32_t>(targetTag_));
            if (enemy && enemy->targetTag_ != 0 && enemy->state_ == 0 && !(enemy->flags_ & object_flag::kRevenge)) {
                const float dy = enemy->centreY_ - centreY_;
                const float dx = enemy->centreX_ - centreX_;
                // atan2 measures from positive x, while direction 0 points to negative y, so
                // adding 90 converts: an enemy straight to the right gives 0 + 90 = 90.
                setDirection(static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) *
                                                    kDegreesPerRadian +
                                                90.0));
            }
        }
    }
}

void BulletObject::stepSpeedChange() {
    // It pauses one frame after a mirrored direction.
    speedFrames_ = wrapDecrement(speedFrames_);
    if (speedFrames_ >= 0) {
        // The frame after a mirror skips its speed step and clears the mark. The count still goes
        // down, and the last frame still lands on targetSpeed_.
        if (edgeEvents_ & 16) {
            edgeEvents_ = 0;
        } else if (speedFrames_ == 0) {
            // The last frame sets the target exactly instead of adding another step.
            setSpeed(targetSpeed_);
            switches_.speedChange = 0;
        } else {
            setSpeed(speed_ + speedStep_);
        }
    }
}

void BulletObject::stepDirectionChange() {
    // For example, a step of 30 over 3 frames: two frames add 30, and the third sets
    // targetDirection_ exactly.
    if (directionFrames_ > 0) --directionFrames_;
    if (directionFrames_ == 0) {
        setDirection(targetDirection_);
        switches_.directionChange = 0;
    } else {
        // setDirection reduces the direction each frame, so during a long turn direction_ stays
        // within a turn while targetDirection_ may lie beyond it.
        setDirection(direction_ + directionStep_);
    }
}

void BulletObject::stepMoveWithExtras(float nextLeft, float nextTop) {
    // 9. Move, with the edge actions. An object without images that stays
    // strictly inside its bounds needs neither: the corner and the centre
    // move exactly as setLeft / setTop would move them.
    if (!hasImages() && leftBound_ < nextLeft && nextLeft < rightBound_ && topBound_ < nextTop &&
        nextTop < bottomBound_) {
        centreX_ += nextLeft - left_;
        left_ = nextLeft;
        centreY_ += nextTop - top_;
        top_ = nextTop;
    } else {
        setLeft(nextLeft);
        setTop(top_ + velocityY_);
    }

    // 10. Following the player or the parent.
    if (flags_ & object_flag::kFollowAny) stepFollowing();

    // 11. Bounds from the image.
    if (mainImage_) stepBoundsFromImage();

    // 12. Colour.
    if (mainImage_) mainImage_->stepColor();
}

void BulletObject::stepImageAngle() {
    switch (imageAngleMode_) {
    case image_angle::kFixed:
        // A fixed angle is set again every frame.
        if (mainImage_) mainImage_->setAngle(static_cast<std::uint32_t>(imageAngleMode_), imageAngle_);
        break;
    case image_angle::kAlongDirection:
    case image_angle::kAlongDirectionEdge: {
        const float angle = imageAngle_ + direction_;
        if (mainImage_) mainImage_->setAngle(static_cast<std::uint32_t>(imageAngleMode_), angle);
        // A hit shape follows only when its type equals the mode; its angle is reduced, but the
        // image's angle is not.
        if (hitShape1Type_ == imageAngleMode_) {
            hitShape1_.angle = reduceTurns(angle);
            if (shape1Image_) shape1Image_->setAngle(static_cast<std::uint32_t>(hitShape1Type_), hitShape1_.angle);
        }
        if (hitShape2Type_ == imageAngleMode_) {
            hitShape2_.angle = reduceTurns(angle);
            if (shape2Image_) shape2Image_->setAngle(static_cast<std::uint32_t>(hitShape2Type_), hitShape2_.angle);
        }
        break;
    }
    case image_angle::kSpin:
    case image_angle::kSpinEdge:
        if (spinOn_) {
            if (mainImage_) mainImage_->addAngle(static_cast<std::uint32_t>(imageAngleMode_), spinStep_);
            if (isRotatedShape(hitShape1Type_)) {
                hitShape1_.angle += spinStep_;
                if (shape1Image_) shape1Image_->addAngle(static_cast<std::uint32_t>(hitShape1Type_), spinStep_);
            }
            if (isRotatedShape(hitShape2Type_)) {
                hitShape2_.angle += spinStep_;
                if (shape2Image_) shape2Image_->addAngle(static_cast<std::uint32_t>(hitShape2Type_), spinStep_);
            }
            // A count at 0 or below leaves the spin running.
            if (spinFrames_ > 0) {
                --spinFrames_;
                if (spinFrames_ == 0) spinOn_ = 0;
            }
        }
        break;
    default:
        break;
    }
}

void BulletObject::stepFollowing() {
    using namespace object_flag;
    if (flags_ & (kFollowPlayerX | kFollowPlayerY)) {
        float dx = 0.0f;
        float dy = 0.0f;
        if (playerDisplacement(dx, dy)) {
            // The player-follow move is the player's move since FrameCounter's last record.
            if (flags_ & kFollowPlayerX) moveX(dx);
            if (flags_ & kFollowPlayerY) moveY(dy);
        }
    }
    // Without its parent the child keeps the last offset it followed by.
    if (flags_ & kFollowParentX) {
        // The offset is stored, so it stays in use once the parent link is gone.
        if (parent_) followOffsetX_ = parentMove(parent_->centreX_, parent_->previousX_, parent_->velocityX_);
        moveX(followOffsetX_);
    }
    if (flags_ & kFollowParentY) {
        if (parent_) followOffsetY_ = parentMove(parent_->centreY_, parent_->previousY_, parent_->velocityY_);
        moveY(followOffsetY_);
    }
}

// How far the parent moved this frame on one axis; on the child's first
// frame the parent's velocity is added, as the child did not yet see it move.
float BulletObject::parentMove(float centre, float previous, float velocity) const {
    float offset = centre - previous;
    // For example, with the parent's centre at 105, previous 100 and velocity 5, the child moves
    // 10 on its first frame and 5 after that.
    if (age_ == 0) offset += velocity;
    return offset;
}
