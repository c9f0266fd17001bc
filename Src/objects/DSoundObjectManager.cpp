/*
 * Keeps the list of live sound objects and binds them to tracks from the device manager it owns.
 * Objects come from the fixed pool and join the list in creation order. During a frame's walks,
 * removal writes null into the list, and compact drops those entries after the walk. updateObjects
 * runs each object's update; sweepObjects then runs the scripts of running objects, destroys
 * finished ones and carries out a vanishAll that a script asked for. Channel levels map through
 * two volume tables to volumes pushed to every object on that channel, and the track-release hook
 * clears every pointer to a released track.
 */
#include "objects/DSoundObjectManager.h"

#include <algorithm>
#include <string>

#include "objects/DSoundObject.h"
#include "objects/DSoundObjectAllocator.h"
#include "services/DebugInfo.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "sound/SoundDecoder.h"

DSoundObjectManager* g_dsoundObjectManager = nullptr;

namespace {
constexpr const char* kSource = "DSoundObjectManager";
// Opened in updateObjects and closed at the end of sweepObjects, so the section spans both walks.
constexpr const char* kSection = "SoundDecode";
// Prefix for every kind but the raw one: inSoundFolder("hit.wav") gives "sound\hit.wav".
constexpr std::string_view kSoundFolder = "sound\\";
constexpr std::int32_t kMaxLevel = 5;
// Volumes of the levels 0..5: sound effects, and music and voice.
constexpr std::int32_t kEffectVolumes[] = {-10000, -2400, -1500, -1200, -900, -500};
// Indexed by a level already clamped to 0..kMaxLevel: level 3 gives -1200 for effects and -800 for
// music or voice.
constexpr std::int32_t kOtherVolumes[] = {-10000, -2400, -1200, -800, -400, 0};

// Slot 7 maps to 1 and slot -3 to 0, so the two-entry direct arrays are never indexed out of
// range.
std::int32_t slotIndex(std::int32_t slot) { return std::clamp(slot, 0, 1); }

std::string inSoundFolder(std::string_view name) {
    std::string path(kSoundFolder);
    path += name;
    return path;
}
}  // namespace

DSoundObjectManager::DSoundObjectManager() : soundManager_(std::make_unique<DSoundManager>()) {
    // Reserved up front so the list grows without reallocating up to kListCapacity entries.
    objects_.reserve(kListCapacity);
    labelsThisFrame_.reserve(DSoundObjectAllocator::kBlocks);
    // All three channels start at kMaxLevel with a stored volume of 0, so a later
    // setVolumeLevel(kMaxLevel, channel) returns at once and pushes no volume to objects.
    for (std::int32_t channel : {kSoundChannelEffects, kSoundChannelMusic, kSoundChannelVoice}) {
        channelVolume_[channel] = 0;
        channelLevel_[channel] = kMaxLevel;
    }
    soundManager_->setTrackReleaseHook([this](DSoundTrack* track) { onTrackReleased(track); });
    if (HRESULT result = soundManager_->init(); FAILED(result)) logFailure(kSource, 17, result);
}

DSoundObjectManager::~DSoundObjectManager() {
    // Cleared so that a vanishAll reached during teardown takes the immediate path rather than
    // marking a pending vanish.
    walking_ = false;
    destroyEveryObject();
    // Reset inside the body, so any hook calls made while the device manager is torn down still
    // find objects_ and directTracks_ alive.
    soundManager_.reset();
}

void DSoundObjectManager::onTrackReleased(DSoundTrack* track) {
    // Whoever holds a track its manager destroys lets go of it: the objects
    // on it finish, a direct slot becomes empty.
    for (DSoundObject* object : objects_) {
        if (object && object->track_ == track) {
            object->track_ = nullptr;
            object->setState(1);
        }
    }
    for (DSoundTrack*& slot : directTracks_) {
        if (slot == track) slot = nullptr;
    }
}

HRESULT DSoundObjectManager::bindTrack(DSoundTrack* track, std::string_view name, DSoundObject* object,
                                       bool finishOthers) {
    // No track came from the device manager: the object, if any, is finished (state 1) and the
    // caller gets E_FAIL.
    if (!track) {
        if (object) object->setState(1);
        return E_FAIL;
    }
    if (finishOthers) {
        // One track sounds through one object: the first one on it finishes
        // (the object itself when it already had this track).
        for (DSoundObject* other : objects_) {
            if (other && other->track_ == track) {
                other->setState(1);
                break;
            }
        }
    }
    if (object) {
        object->setTrack(track);
        object->setName(name);
    }
    return S_OK;
}

HRESULT DSoundObjectManager::loadSound(std::string_view name, std::uint32_t kind, DSoundObject* object) {
    if (kind == kSoundKindRaw) return bindTrack(soundManager_->getOrCreateTrack(name, kind), name, object, true);
    return bindTrack(soundManager_->getOrCreateTrack(inSoundFolder(name), kind), name, object, true);
}

HRESULT DSoundObjectManager::loadSoundOnce(std::string_view name, std::uint32_t kind, DSoundObject* object) {
    if (kind == kSoundKindRaw) return bindTrack(soundManager_->createTrackIfAbsent(name, kind), name, object, false);
    return bindTrack(soundManager_->createTrackIfAbsent(inSoundFolder(name), kind), name, object, false);
}

// Even the raw kind gets the folder prefix here, while bindTrack still stores the bare name on the
// object, as in the other loads.
HRESULT DSoundObjectManager::loadSoundPrefixed(std::string_view name, std::uint32_t kind, DSoundObject* object) {
    return bindTrack(soundManager_->getOrCreateTrack(inSoundFolder(name), kind), name, object, true);
}

HRESULT DSoundObjectManager::preloadSound(std::string_view name, std::uint32_t kind, DSoundObject* object) {
    // Built the same way loadSound builds its path, so the gate is asked about the name the load
    // will use.
    const std::string path = kind == kSoundKindRaw ? std::string(name) : inSoundFolder(name);
    // Asked before the load, and forgetStart runs only when the gate was open then.
    const bool gateWasOpen = soundManager_->canStartTrack(path);
    HRESULT result = loadSound(name, kind, object);
    // Loading ahead starts nothing: a scene may start the sound in its first
    // frames.
    if (gateWasOpen) soundManager_->forgetStart(path);
    return result;
}

DSoundTrack* DSoundObjectManager::createDirectTrack(std::uint32_t kind) {
    // Every call fills slot 0; nothing in this file writes a track into slot 1, which
    // onTrackReleased can only clear.
    directTracks_[0] = soundManager_->createTrack(kind);
    return directTracks_[0];
}

DSoundObject* DSoundObjectManager::createObject() {
    DSoundObject* object = DSoundObjectAllocator::instance().get();
    // The pool gives null when empty, without a log line; nothing is added to the list then.
    if (!object) return nullptr;
    // Appended at the end: a sweepObjects walk in progress reaches it by index in the same walk.
    objects_.push_back(object);
    return object;
}

DSoundObject* DSoundObjectManager::createFromDefinition(NameHandle wideLabel) {
    // An empty label skips the per-frame check, so unlabelled definitions are limited only by the
    // pool.
    if (wideLabel != WideNamePool::instance().emptyName()) {
        if (std::find(labelsThisFrame_.begin(), labelsThisFrame_.end(), wideLabel) != labelsThisFrame_.end()) {
            return nullptr;
        }
        // Recorded before createObject, so the label stays taken for this frame even when the pool
        // gives null.
        labelsThisFrame_.push_back(wideLabel);
    }
    return createObject();
}

DSoundObject* DSoundObjectManager::createDirectObject(std::int32_t slot) {
    DSoundObject* object = createObject();
    // The previous object in the slot stays in the list; only the slot pointer changes, and a null
    // from the pool empties the slot.
    directObjects_[slotIndex(slot)] = object;
    return object;
}

DSoundObject* DSoundObjectManager::getDirectObject(std::int32_t slot) const { return directObjects_[slotIndex(slot)]; }

DSoundTrack* DSoundObjectManager::getDirectTrack(std::int32_t slot) const { return directTracks_[slotIndex(slot)]; }

std::int32_t DSoundObjectManager::levelVolume(std::int32_t level, std::int32_t channel) {
    // levelVolume(9, kSoundChannelVoice) clamps to 5 and gives 0; levelVolume(-1,
    // kSoundChannelEffects) gives -10000.
    level = std::clamp(level, 0, kMaxLevel);
    return channel == kSoundChannelEffects ? kEffectVolumes[level] : kOtherVolumes[level];
}

std::int32_t DSoundObjectManager::setVolumeLevel(std::int32_t level, std::int32_t channel) {
    auto stored = channelLevel_.find(channel);
    // Compared before clamping: with 5 stored, a request of 5 returns at once, while a request of
    // 9 clamps to 5, stores it and pushes the volume to every object again.
    if (stored != channelLevel_.end() && stored->second == level) return level;
    level = std::clamp(level, 0, kMaxLevel);
    channelLevel_[channel] = level;
    applyChannelVolume(levelVolume(level, channel), channel);
    return level;
}

std::int32_t DSoundObjectManager::getVolumeLevel(std::int32_t channel) const {
    auto stored = channelLevel_.find(channel);
    // An unknown channel reads 0.
    return stored == channelLevel_.end() ? 0 : std::max(stored->second, 0);
}

void DSoundObjectManager::applyChannelVolume(std::int32_t volume, std::int32_t channel) {
    for (DSoundObject* object : objects_) {
        if (object && object->getChannel() == channel) object->setChannelVolume(volume);
    }
    // Stored after the objects are set; it is what getChannelVolume reports, also for channels
    // setVolumeLevel has never seen.
    channelVolume_[channel] = volume;
}

std::int32_t DSoundObjectManager::getChannelVolume(std::int32_t channel) const {
    auto stored = channelVolume_.find(channel);
    return stored == channelVolume_.end() ? 0 : stored->second;
}

std::uint32_t DSoundObjectManager::getObjectCount() const {
    // Null entries are objects removed during a walk and not yet compacted, so the count can be
    // below objects_.size().
    return static_cast<std::uint32_t>(std::count_if(objects_.begin(), objects_.end(), [](DSoundObject* object) {
        return object != nullptr;
    }));
}

void DSoundObjectManager::destroyObject(DSoundObject* object) {
    // Direct slots and current_ are cleared first, so no pointer held here names the object after
    // destroy; removing the list entry is the caller's job.
    for (DSoundObject*& slot : directObjects_) {
        if (slot == object) slot = nullptr;
    }
    if (current_ == object) current_ = nullptr;
    object->destroy(0);
}

void DSoundObjectManager::destroyEveryObject() {
    // Taken out of the list first: a destroyed object's runtimes may not
    // reach back into it.
    std::vector<DSoundObject*> doomed;
    // objects_ is empty while the objects are destroyed, so any walk of the list from inside a
    // destroy meets nothing.
    doomed.swap(objects_);
    for (DSoundObject* object : doomed) {
        if (object) destroyObject(object);
    }
    doomed.clear();
    // Swapping the cleared vector back returns the original buffer, with its reserved capacity, to
    // objects_.
    objects_.swap(doomed);
    labelsThisFrame_.clear();
}

void DSoundObjectManager::compact() {
    // Drops every null entry and keeps the survivors in creation order.
    objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
}

void DSoundObjectManager::updateObjects() {
    if (g_frameCounter) g_frameCounter->beginSection(kSection);
    walking_ = true;
    // By index: nothing here adds objects, but the list is never walked by
    // iterators that an addition would invalidate.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (DSoundObject* object = objects_[i]) {
            current_ = object;
            object->update();
        }
    }
    walking_ = false;
    current_ = nullptr;
    compact();
}

void DSoundObjectManager::sweepObjects() {
    walking_ = true;
    // Scripts may make new objects: they join this walk at the end.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        DSoundObject* object = objects_[i];
        if (!object) continue;
        // Only a running object (state 0) runs its script; any other state goes straight to
        // removal.
        if (object->getState() == 0) {
            // The sound commands of the object's own script act on it.
            current_ = object;
            object->runMainOrRevenge();
            current_ = nullptr;
            // The script may finish its own object; the object survives only if it is still in
            // state 0 afterwards.
            if (object->getState() == 0) continue;
        }
        // Nulled before destroy, so the list never holds a pointer into a released block; compact
        // removes the entry once the walk is over.
        objects_[i] = nullptr;
        destroyObject(object);
    }
    walking_ = false;
    current_ = nullptr;
    if (vanishPending_) {
        // What a script's vanishAll finished and the walk had passed; the
        // objects made after it stay.
        vanishPending_ = false;
        // With 10 entries at the script's vanishAll and 3 appended later in the walk, entries 0..9
        // are destroyed and the last 3 stay.
        const std::size_t end = std::min(vanishEnd_, objects_.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (DSoundObject* object = objects_[i]) {
                objects_[i] = nullptr;
                destroyObject(object);
            }
        }
    }
    compact();
    // Each label may make one object again in the next frame.
    labelsThisFrame_.clear();
    if (g_frameCounter) g_frameCounter->endSection(kSection);
}

void DSoundObjectManager::stopAll() {
    for (DSoundObject* object : objects_) {
        if (object) object->stop();
    }
}

void DSoundObjectManager::pauseAll() {
    for (DSoundObject* object : objects_) {
        if (object) object->pause();
    }
}

void DSoundObjectManager::resumeAll() {
    for (DSoundObject* object : objects_) {
        if (object) object->resume();
    }
}

// This only marks the objects; the next sweepObjects destroys them because their state is no
// longer 0.
void DSoundObjectManager::vanishByLabel(NameHandle wideLabel) {
    for (DSoundObject* object : objects_) {
        if (object && object->getWideName() == wideLabel) object->setState(1);
    }
}

void DSoundObjectManager::vanishAll() {
    if (walking_) {
        // An object's own script asked: the walk holds its objects, which
        // finish now and are destroyed by the walk or when it ends.
        for (DSoundObject* object : objects_) {
            if (object) object->setState(1);
        }
        vanishPending_ = true;
        // Objects that later scripts in the same walk append lie past this length and are kept.
        vanishEnd_ = objects_.size();
        // Frees the labels so a script can make objects of the same labels again after vanishing
        // them.
        labelsThisFrame_.clear();
        return;
    }
    // Outside a walk, every object is destroyed at once.
    destroyEveryObject();
}

void DSoundObjectManager::fadeVolumeByLabel(std::int32_t target, std::int32_t frames, NameHandle wideLabel) {
    for (DSoundObject* object : objects_) {
        // Objects with other names are untouched; each fade's timing is left to the object.
        if (object && object->getWideName() == wideLabel) object->fadeVolume(target, frames);
    }
}

void DSoundObjectManager::fadeAllVolume(std::int32_t target, std::int32_t frames) {
    for (DSoundObject* object : objects_) {
        if (object) object->fadeVolume(target, frames);
    }
}

void DSoundObjectManager::clearBgm() { soundManager_->clearBgm(); }

void DSoundObjectManager::releaseAllTracks() { soundManager_->releaseAllTracks(); }
