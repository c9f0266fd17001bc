/*
 * Implements a sound device and its buffers in the shape of DirectSound, with one software mixer
 * for every backend. AudioDevice::create asks the installed factory for a device, or opens the SDL
 * device when none is installed; the device then makes buffers, registers them and hands them
 * memory from its pool of released buffers' memory. A writer locks a buffer's staging memory, and
 * unlock copies that memory into the ring under the device's lock. mixLocked walks the registered
 * buffers in 512-frame chunks, and each buffer resamples its ring into shared 32-bit sums that are
 * then saturated to 16 bits. The null device has no thread: it runs that mix up to the platform
 * clock's time each time a buffer or device call catches up, and it can keep a copy of the result.
 */
#include "platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/Clock.h"

namespace {
// The factory and its mutex are function-local statics, so they are ready at first use whatever
// the order in which globals start.
AudioDevice::Factory& installedFactory() {
    static AudioDevice::Factory installed;
    return installed;
}
std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

// Reads and writes of little-endian fields, whatever the host's byte order: the bytes 0x34, 0x12
// read as 0x1234.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The capabilities every device reports: continuous rates, 8- and 16-bit,
// mono and stereo primary formats; not certified; a driver (not emulated);
// no hardware mixing or memory.
constexpr std::uint32_t kCapsFlags =
    DSCAPS_CONTINUOUSRATE | DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO;
// One rate range serves both the reported capabilities and the format check.
constexpr std::uint32_t kMinRate = 100;
constexpr std::uint32_t kMaxRate = 200000;

// Keeps the caller's dwSize and zeroes every other field before it sets the flags, the rate range
// and the single primary buffer.
void fillCaps(DSCAPS* caps, std::uint32_t flags) {
    const std::uint32_t size = caps->dwSize;
    *caps = DSCAPS{};
    caps->dwSize = size;
    caps->dwFlags = flags;
    caps->dwMinSecondarySampleRate = kMinRate;
    caps->dwMaxSecondarySampleRate = kMaxRate;
    caps->dwPrimaryBuffers = 1;
}

// Clamps a sum of several buffers to 16 bits: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t saturate(std::int32_t sum) {
    return static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}
}  // namespace

// Writes the fields at their packed offsets (0, 2, 4, 8, 12, 14, 16), not in the struct's own
// layout, so `out` needs kWaveFormatBytes bytes.
void writeWaveFormat(const WAVEFORMATEX& f, std::uint8_t* out) {
    put16(out + 0, f.wFormatTag);
    put16(out + 2, f.nChannels);
    put32(out + 4, f.nSamplesPerSec);
    put32(out + 8, f.nAvgBytesPerSec);
    put16(out + 12, f.nBlockAlign);
    put16(out + 14, f.wBitsPerSample);
    put16(out + 16, f.cbSize);
}

WAVEFORMATEX readWaveFormat(const std::uint8_t* in) {
    WAVEFORMATEX f;
    f.wFormatTag = get16(in + 0);
    f.nChannels = get16(in + 2);
    f.nSamplesPerSec = get32(in + 4);
    f.nAvgBytesPerSec = get32(in + 8);
    f.nBlockAlign = get16(in + 12);
    f.wBitsPerSample = get16(in + 14);
    f.cbSize = get16(in + 16);
    return f;
}

// Only 8- or 16-bit PCM in mono or stereo is accepted, and the derived fields must agree with the
// rest: 22050 Hz 16-bit stereo needs nBlockAlign 4 and nAvgBytesPerSec 88200.
bool isPlayableFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.nSamplesPerSec < kMinRate || f.nSamplesPerSec > kMaxRate) return false;
    const std::uint32_t align = f.nChannels * (f.wBitsPerSample / 8u);
    return f.nBlockAlign == align && f.nAvgBytesPerSec == f.nSamplesPerSec * align;
}

// Anything at or above 0 gives unity gain, and anything at or below -10000 gives silence. Between
// them the gain is 10^(v/2000): -2000 gives 0.1 × 65536, rounded to 6554.
std::int32_t volumeToGain(std::int32_t volume) {
    if (volume >= 0) return 65536;
    if (volume <= DSBVOLUME_MIN) return 0;
    return static_cast<std::int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

// ---------------------------------------------------------------------------
// Buffers

AudioBuffer::AudioBuffer(AudioDevice* device, bool primary, const WAVEFORMATEX& format, std::uint32_t bytes)
    : device_(device),
      primary_(primary),
      format_(format),
      bytes_(bytes),
      frames_(primary ? 0 : bytes / format.nBlockAlign),
      ring_(device ? device->bufferMemory(bytes) : SampleMemory(bytes)),
      staging_(device ? device->bufferMemory(bytes) : SampleMemory(bytes)) {
    // The step per output frame splits the buffer's rate into whole frames and a remainder in
    // 1/44100 units. 22050 Hz gives 0 and 22050, 48000 Hz gives 1 and 3900, and 44100 Hz gives 1
    // and 0. A primary buffer keeps both at 0 and has no frames, so it never mixes.
    if (!primary) {
        stepFrames_ = format.nSamplesPerSec / kAudioOutputRate;
        stepPhase_ = format.nSamplesPerSec % kAudioOutputRate;
    }
}

// A primary buffer has no writable memory, so it is refused along with a buffer whose device is
// gone.
HRESULT AudioBuffer::lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                          void** region2, std::uint32_t* bytes2, std::uint32_t flags) {
    if (!device_ || primary_) return DSERR_INVALIDCALL;
    if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
    // The entire-buffer flag wins over the write-cursor flag. With the write-cursor flag the given
    // offset is replaced by the play cursor, since the two cursors are the same here.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = bytes_;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        getCurrentPosition(nullptr, &offset);
    }
    // A zero-length lock, or one longer than the buffer, is refused even though it could wrap.
    if (offset >= bytes_ || bytes == 0 || bytes > bytes_) return DSERR_INVALIDPARAM;
    // A range that runs past the end wraps to the start. With a 1000-byte buffer, offset 800 and
    // 400 bytes, the first region is 200 bytes at 800 and the second is 200 bytes at 0.
    const std::uint32_t first = std::min(bytes, bytes_ - offset);
    const std::uint32_t second = bytes - first;
    if (second && (!region2 || !bytes2)) return DSERR_INVALIDPARAM;
    // When the range wraps, offset + first is the buffer's end, so the whole staging memory is
    // cleared and the second region at 0 is covered too.
    clearStagingTo(offset + first);
    *region1 = staging_.data() + offset;
    *bytes1 = first;
    // Either of the second pointers may be null when the range does not wrap; each one given is
    // set, to null and 0 when there is no second region.
    if (region2) *region2 = second ? staging_.data() : nullptr;
    if (bytes2) *bytes2 = second;
    return DS_OK;
}

// Accepts only regions that lie inside this buffer's staging memory; a null region or a zero count
// counts as nothing to copy.
HRESULT AudioBuffer::unlock(void* region1, std::uint32_t bytes1, void* region2, std::uint32_t bytes2) {
    if (!device_ || primary_) return DSERR_INVALIDCALL;
    const std::uint8_t* base = staging_.data();
    auto inside = [&](const void* region, std::uint32_t count) {
        if (!region || count == 0) return true;
        const auto* p = static_cast<const std::uint8_t*>(region);
        return p >= base && p < base + bytes_ && count <= static_cast<std::uint32_t>(base + bytes_ - p);
    };
    if (!inside(region1, bytes1) || !inside(region2, bytes2)) return DSERR_INVALIDPARAM;
    // The copy takes the device's lock so the mixer never reads the ring while it changes.
    // Catching up first mixes the frames already due from the ring as it was, so the new data is
    // heard only from this call on.
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    for (auto [region, count] : {std::pair{region1, bytes1}, std::pair{region2, bytes2}}) {
        if (!region || count == 0) continue;
        // The region's offset in the staging memory is its offset in the ring. Any uncleared gap
        // below it is cleared first, so ringCleared_ keeps marking a prefix with no uninitialized
        // bytes.
        const std::size_t at = static_cast<const std::uint8_t*>(region) - base;
        clearRingTo(std::uint32_t(at));
        std::memcpy(ring_.data() + at, base + at, count);
        ringCleared_ = std::max(ringCleared_, std::uint32_t(at + count));
    }
    return DS_OK;
}

// The reserved and priority arguments are ignored. Play does not move the cursor: a stopped buffer
// resumes where it stopped, and playing again only updates the looping flag.
HRESULT AudioBuffer::play(std::uint32_t, std::uint32_t, std::uint32_t flags) {
    if (!device_) return DSERR_INVALIDCALL;
    if (primary_) {
        // A primary buffer can be refused by the device, which the null device uses to inject
        // failures. Otherwise playing it only sets the flag, because it has no frames to mix.
        if (HRESULT fault = device_->primaryFault(true); FAILED(fault)) return fault;
    }
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    playing_ = true;
    return DS_OK;
}

HRESULT AudioBuffer::stop() {
    if (!device_) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    playing_ = false;
    return DS_OK;
}

// A byte position is rounded down to its frame, and the fraction within the frame is dropped:
// position 1001 with nBlockAlign 4 gives frame 250.
HRESULT AudioBuffer::setCurrentPosition(std::uint32_t position) {
    if (!device_ || primary_) return DSERR_INVALIDCALL;
    if (position >= bytes_) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    frame_ = position / format_.nBlockAlign;
    phase_ = 0;
    return DS_OK;
}

// The cursor is in bytes, the frame times nBlockAlign. The mixer's fractional phase does not show
// in it.
HRESULT AudioBuffer::getCurrentPosition(std::uint32_t* playCursor, std::uint32_t* writeCursor) {
    if (!device_ || primary_) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    const std::uint32_t cursor = frame_ * format_.nBlockAlign;
    if (playCursor) *playCursor = cursor;
    if (writeCursor) *writeCursor = cursor;
    return DS_OK;
}

// The range is checked before the gain is worked out. The gain is computed outside the lock and
// only stored under it, so the mixer sees volume and gain change together.
HRESULT AudioBuffer::setVolume(std::int32_t volume) {
    if (!device_) return DSERR_INVALIDCALL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    const std::int32_t gain = volumeToGain(volume);
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    volume_ = volume;
    gain_ = gain;
    return DS_OK;
}

HRESULT AudioBuffer::getVolume(std::int32_t* volume) {
    if (!device_) return DSERR_INVALIDCALL;
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(device_->lock_);
    *volume = volume_;
    return DS_OK;
}

// Only the primary buffer takes a format. The format is checked and stored, but the mixer's output
// format does not change.
HRESULT AudioBuffer::setFormat(const WAVEFORMATEX* format) {
    if (!device_ || !primary_) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    if (!isPlayableFormat(*format)) return DSERR_BADFORMAT;
    if (HRESULT fault = device_->primaryFault(false); FAILED(fault)) return fault;
    std::lock_guard<std::mutex> guard(device_->lock_);
    format_ = *format;
    return DS_OK;
}

bool AudioBuffer::isPlaying() {
    if (!device_) return false;
    std::lock_guard<std::mutex> guard(device_->lock_);
    device_->catchUpLocked();
    return playing_;
}

// The buffer leaves the device's list before its memory is moved into the pool, so the mixer never
// walks a buffer whose ring is gone. With no device the memory is simply freed.
void AudioBuffer::release() {
    if (device_) {
        device_->forget(this);
        device_->keepMemory(std::move(ring_));
        device_->keepMemory(std::move(staging_));
    }
    delete this;
}

// Specialised per sample size and channel count. The position advances in 1/44100 frame units, and
// each output frame is a linear blend of the current frame and the next, scaled by the gain in
// 1/65536 units.
template <int Bits, int Channels>
void AudioBuffer::mixFormat(std::int32_t* sums, std::uint32_t frames) {
    const std::uint8_t* data = ring_.data();
    auto sample = [data](std::uint32_t frame, int channel) -> std::int32_t {
        if constexpr (Bits == 8) {
            // An 8-bit sample is unsigned with 128 as silence; it is centred and scaled to the
            // 16-bit range, so 255 becomes 32512 and 0 becomes -32768.
            return (static_cast<std::int32_t>(data[frame * Channels + channel]) - 128) * 256;
        } else {
            const std::uint8_t* p = data + (frame * Channels + channel) * 2;
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        }
    };
    const std::int64_t gain = gain_;
    const std::uint32_t stepFrames = stepFrames_;
    const std::uint32_t stepPhase = stepPhase_;
    // The position in locals: the sums written are int32 and could alias
    // the members, which would keep them in memory.
    std::uint32_t frame = frame_;
    std::uint32_t phase = phase_;
    // One output frame from `at` and the frame after it.
    auto mixOne = [&](std::int32_t* out, std::uint32_t at, std::uint32_t next) {
        // phase / 44100 in 1/65536 units, by a multiplication (2^32 / 44100
        // rounded up keeps half a frame at exactly 32768).
        const std::int32_t fraction = static_cast<std::int32_t>((static_cast<std::uint64_t>(phase) * 97392u) >> 16);
        std::int32_t left = sample(at, 0);
        std::int32_t right = Channels == 2 ? sample(at, 1) : left;
        const std::int32_t nextLeft = sample(next, 0);
        const std::int32_t nextRight = Channels == 2 ? sample(next, 1) : nextLeft;
        left += static_cast<std::int32_t>((static_cast<std::int64_t>(nextLeft - left) * fraction) >> 16);
        right += static_cast<std::int32_t>((static_cast<std::int64_t>(nextRight - right) * fraction) >> 16);
        // A mono buffer gives the same value to both sides.
        out[0] += static_cast<std::int32_t>((left * gain) >> 16);
        out[1] += static_cast<std::int32_t>((right * gain) >> 16);
        // The phase is a loop-carried chain: a select keeps it short.
        phase += stepPhase;
        const bool carry = phase >= kAudioOutputRate;
        const std::uint32_t wrapped = phase - kAudioOutputRate;
        phase = carry ? wrapped : phase;
        frame += stepFrames + (carry ? 1u : 0u);
    };
    // The buffer's full rate in 1/44100 units: 22050 Hz gives 22050 and 48000 Hz gives 48000.
    const std::uint64_t rate = static_cast<std::uint64_t>(stepFrames) * kAudioOutputRate + stepPhase;
    std::uint32_t i = 0;
    while (i < frames) {
        std::uint32_t run = 1;
        // While a next frame exists inside the buffer, the loop works out how many output frames
        // can be mixed without checking for the end.
        if (frame + 1 < frames_) {
            // The output frames whose source frame has a next one inside the
            // buffer: no end to watch for while mixing them.
            const std::uint64_t limit = static_cast<std::uint64_t>(frames_ - 1) * kAudioOutputRate;
            const std::uint64_t position = static_cast<std::uint64_t>(frame) * kAudioOutputRate + phase;
            // The run is the ceiling of the distance to the last frame over the step, capped by
            // the frames still wanted. With 100 frames at 22050 Hz, starting at frame 98, the
            // distance is 44100 and the run is 2, covering frames 98.0 and 98.5; frame 99 then
            // goes to the last-frame path.
            run = static_cast<std::uint32_t>(std::min<std::uint64_t>((limit - position + rate - 1) / rate, frames - i));
            std::int32_t* out = sums + 2 * i;
            // The whole-frame path needs both a rate that is a multiple of 44100 and no phase left
            // over, such as after a setCurrentPosition.
            if (stepPhase == 0 && phase == 0) {
                // Whole frames at a time (44100 Hz): nothing to interpolate.
                for (std::uint32_t k = 0; k < run; ++k, out += 2, frame += stepFrames) {
                    const std::int32_t left = sample(frame, 0);
                    const std::int32_t right = Channels == 2 ? sample(frame, 1) : left;
                    out[0] += static_cast<std::int32_t>((left * gain) >> 16);
                    out[1] += static_cast<std::int32_t>((right * gain) >> 16);
                }
            } else {
                for (std::uint32_t k = 0; k < run; ++k, out += 2) mixOne(out, frame, frame + 1);
            }
        } else {
            // The last frame: the next is the first again when looping, the
            // same one at the end of a one-shot buffer.
            mixOne(sums + 2 * i, frame, looping_ ? 0 : frame);
        }
        // A run can carry the frame past the buffer's end only on its last step, so the wrap check
        // after each run is enough.
        i += run;
        if (frame >= frames_) {
            if (!looping_) {
                // A one-shot buffer stops at its end with its cursor at 0.
                playing_ = false;
                frame_ = 0;
                phase_ = 0;
                return;
            }
            // A looping buffer keeps its phase and wraps its frame: frame 101 of 100 becomes frame
            // 1.
            frame %= frames_;
        }
    }
    // The position is stored back only when the buffer is still playing after the loop.
    frame_ = frame;
    phase_ = phase;
}

// The cleared prefix only grows, so a range already cleared is never zeroed again and data written
// there is kept.
void AudioBuffer::clearStagingTo(std::uint32_t end) {
    if (end <= stagingCleared_) return;
    std::memset(staging_.data() + stagingCleared_, 0, end - stagingCleared_);
    stagingCleared_ = end;
}

void AudioBuffer::clearRingTo(std::uint32_t end) {
    if (end <= ringCleared_) return;
    std::memset(ring_.data() + ringCleared_, 0, end - ringCleared_);
    ringCleared_ = end;
}

void AudioBuffer::mixInto(std::int32_t* sums, std::uint32_t frames) {
    // Stopped buffers, primary buffers and buffers with no frames add nothing to the sums.
    if (!playing_ || primary_ || frames_ == 0) return;
    if (ringCleared_ < bytes_) {
        // The furthest frame these output frames read (the one after the
        // last, for the interpolation); past the end, the whole ring.
        const std::uint64_t last = std::uint64_t(frame_) + std::uint64_t(frames) * (stepFrames_ + 1) + 1;
        // Each output frame advances at most stepFrames_ + 1 source frames, which bounds what this
        // mix can read. At 22050 Hz from frame 0, 512 output frames give a bound of 513, so 514
        // frames are cleared unless that reaches the end, in which case the whole ring is cleared.
        clearRingTo(last >= frames_ ? bytes_ : std::uint32_t((last + 1) * format_.nBlockAlign));
    }
    // The format picks one of four mixers per call, not per sample.
    const bool stereo = format_.nChannels == 2;
    if (format_.wBitsPerSample == 16) {
        stereo ? mixFormat<16, 2>(sums, frames) : mixFormat<16, 1>(sums, frames);
    } else {
        stereo ? mixFormat<8, 2>(sums, frames) : mixFormat<8, 1>(sums, frames);
    }
}

// ---------------------------------------------------------------------------
// Devices

AudioDevice::AudioDevice() : sums_(kAudioChunkFrames * kAudioOutputChannels, 0) {}

// Buffers that outlive the device lose their pointer, so their calls return DSERR_INVALIDCALL, or
// false from isPlaying, and release frees only the buffer.
AudioDevice::~AudioDevice() {
    for (AudioBuffer* buffer : buffers_) buffer->device_ = nullptr;
}

HRESULT AudioDevice::create(AudioDevice** device) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    // The factory is copied under the lock and called after it is released, so a factory that
    // installs or reads a factory itself does not deadlock on the mutex.
    Factory installed;
    {
        std::lock_guard<std::mutex> guard(factoryLock());
        installed = installedFactory();
    }
    // An empty factory means the SDL backend.
    return installed ? installed(device) : SdlAudioDevice::open(device);
}

void AudioDevice::setFactory(Factory f) {
    std::lock_guard<std::mutex> guard(factoryLock());
    installedFactory() = std::move(f);
}

AudioDevice::Factory AudioDevice::factory() {
    std::lock_guard<std::mutex> guard(factoryLock());
    return installedFactory();
}

// The window is ignored, and any level from normal to write-primary succeeds.
HRESULT AudioDevice::setCooperativeLevel(void*, std::uint32_t level) {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT AudioDevice::getCaps(DSCAPS* caps) {
    // The caller's dwSize must be exactly the 96-byte record.
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    fillCaps(caps, kCapsFlags);
    return DS_OK;
}

HRESULT AudioDevice::createSoundBuffer(const DSBUFFERDESC* description, AudioBuffer** buffer) {
    if (!description || !buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // A primary buffer must not ask for a size or a format. It takes the fixed output format
        // of 44100 Hz, 16-bit stereo, block align 4 and 176400 bytes a second, and it has no
        // memory.
        if (description->dwBufferBytes != 0 || description->lpwfxFormat) return DSERR_INVALIDPARAM;
        WAVEFORMATEX output{WAVE_FORMAT_PCM, 2, kAudioOutputRate, kAudioOutputRate * 4, 4, 16, 0};
        *buffer = new AudioBuffer(this, true, output, 0);
    } else {
        if (!description->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!isPlayableFormat(*description->lpwfxFormat)) return DSERR_BADFORMAT;
        const std::uint32_t bytes = description->dwBufferBytes;
        // A secondary buffer needs a playable format and a size within the DirectSound limits of
        // at least one frame. A size that is not a multiple of the block leaves its tail unplayed.
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes < description->lpwfxFormat->nBlockAlign) {
            return DSERR_INVALIDPARAM;
        }
        *buffer = new AudioBuffer(this, false, *description->lpwfxFormat, bytes);
    }
    // Registering under the lock makes the buffer visible to the next mix.
    std::lock_guard<std::mutex> guard(lock_);
    buffers_.push_back(*buffer);
    return DS_OK;
}

void AudioDevice::release() { delete this; }

// Removes every entry for the buffer; a buffer not in the list leaves the list unchanged.
void AudioDevice::forget(AudioBuffer* buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

// The pool gives the smallest kept block whose capacity fits. Its capacity leaves the pool's
// count, and resize then sets the size without zeroing, since the allocator default-initialises
// bytes.
SampleMemory AudioDevice::bufferMemory(std::size_t bytes) {
    SampleMemory memory;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->capacity() >= bytes && (best == kept_.end() || it->capacity() < best->capacity())) best = it;
        if (best != kept_.end()) {
            keptBytes_ -= best->capacity();
            memory = std::move(*best);
            kept_.erase(best);
        }
    }
    memory.resize(bytes);
    return memory;
}

// A zero-capacity block, such as a primary buffer's, is not kept. A block that would push the pool
// past 32 MiB is dropped and freed instead.
void AudioDevice::keepMemory(SampleMemory memory) {
    if (memory.capacity() == 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (keptBytes_ + memory.capacity() > kKeptBufferBytes) return;
    keptBytes_ += memory.capacity();
    kept_.push_back(std::move(memory));
}

// The sums are zeroed for each chunk, and every registered buffer adds into them in list order.
// The chunk size matches the sums' size of 512 stereo frames.
void AudioDevice::mixLocked(std::int16_t* out, std::uint32_t frames) {
    while (frames > 0) {
        const std::uint32_t count = std::min(frames, kAudioChunkFrames);
        std::fill(sums_.begin(), sums_.begin() + count * kAudioOutputChannels, 0);
        for (AudioBuffer* buffer : buffers_) buffer->mixInto(sums_.data(), count);
        // With no output the buffers still advance, so their cursors and play state move as if
        // heard.
        if (out) {
            for (std::uint32_t i = 0; i < count * kAudioOutputChannels; ++i) out[i] = saturate(sums_[i]);
            out += count * kAudioOutputChannels;
        }
        frames -= count;
    }
}

// ---------------------------------------------------------------------------
// The null device

NullAudioDevice::NullAudioDevice(Faults faults)
    : faults_(faults),
      capsFlags_(kCapsFlags),
      lastTime_(Clock::instance().timeGetTime()),
      chunk_(kAudioChunkFrames * kAudioOutputChannels, 0) {}

// The release hook runs once, when the device is deleted through release.
NullAudioDevice::~NullAudioDevice() {
    if (releaseHook_) releaseHook_();
}

// An injected failure is returned before the usual checks.
HRESULT NullAudioDevice::setCooperativeLevel(void* window, std::uint32_t level) {
    if (FAILED(faults_.cooperativeLevel)) return faults_.cooperativeLevel;
    return AudioDevice::setCooperativeLevel(window, level);
}

HRESULT NullAudioDevice::getCaps(DSCAPS* caps) {
    if (FAILED(faults_.getCaps)) return faults_.getCaps;
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    fillCaps(caps, capsFlags_);
    return DS_OK;
}

// Only the primary buffer's creation can be made to fail here. The out pointer is nulled as a real
// failure would leave it.
HRESULT NullAudioDevice::createSoundBuffer(const DSBUFFERDESC* description, AudioBuffer** buffer) {
    if (description && (description->dwFlags & DSBCAPS_PRIMARYBUFFER) && FAILED(faults_.createPrimary)) {
        if (buffer) *buffer = nullptr;
        return faults_.createPrimary;
    }
    return AudioDevice::createSoundBuffer(description, buffer);
}

// The unsigned 32-bit difference stays right when the millisecond clock wraps. The total is kept
// in 64 bits so the frames due never fall back, and 10 ms makes 441 frames due.
void NullAudioDevice::catchUpLocked() {
    const std::uint32_t now = Clock::instance().timeGetTime();
    elapsedMs_ += static_cast<std::uint32_t>(now - lastTime_);
    lastTime_ = now;
    const std::uint64_t due = elapsedMs_ * kAudioOutputRate / 1000;
    // Frames are mixed in chunks of at most 512, each one appended to the capture while capturing.
    while (framesMixed_ < due) {
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uint64_t>(due - framesMixed_, kAudioChunkFrames));
        mixLocked(chunk_.data(), count);
        if (capturing_) capture_.insert(capture_.end(), chunk_.begin(), chunk_.begin() + count * kAudioOutputChannels);
        framesMixed_ += count;
    }
}

void NullAudioDevice::pump() {
    std::lock_guard<std::mutex> guard(lock_);
    catchUpLocked();
}

// Catching up before the flag is set keeps frames that were due earlier out of the capture.
void NullAudioDevice::startCapture() {
    std::lock_guard<std::mutex> guard(lock_);
    catchUpLocked();
    capturing_ = true;
}

// Mixes up to now, then hands over the frames kept so far and leaves the capture empty but still
// running.
std::vector<std::int16_t> NullAudioDevice::takeCapture() {
    std::lock_guard<std::mutex> guard(lock_);
    catchUpLocked();
    return std::exchange(capture_, {});
}

// The factory installed before is saved before this backend replaces it.
NullAudioBackend::NullAudioBackend(NullAudioDevice::Faults faults)
    : previous_(AudioDevice::factory()), faults_(faults), capsFlags_(kCapsFlags) {
    AudioDevice::setFactory(deviceFactory());
}

// What was installed before, not SDL's: a backend made inside another's life
// leaves the outer one working.
NullAudioBackend::~NullAudioBackend() {
    // The hook of a device still alive captures this backend, so it is cleared before the backend
    // goes away.
    AudioDevice::setFactory(std::move(previous_));
    if (device_) device_->setReleaseHook({});
}

// The factory captures this backend, so it must not be called after the backend ends.
AudioDevice::Factory NullAudioBackend::deviceFactory() {
    return [this](AudioDevice** out) -> HRESULT {
        if (FAILED(faults_.create)) return faults_.create;
        auto* device = new NullAudioDevice(faults_);
        device->setCapsFlags(capsFlags_);
        // Forgets the device on release only while it is still the last one made; releasing an
        // older device leaves device() pointing at the newer one.
        device->setReleaseHook([this, device] {
            if (device_ == device) device_ = nullptr;
        });
        device_ = device;
        ++made_;
        *out = device;
        return DS_OK;
    };
}
