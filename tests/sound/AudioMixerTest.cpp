// The platform sound device: formats it refuses, the mixer's levels and
// resampling, lock/unlock through the staging memory, cursors on the fake
// clock, and the SDL backend on the dummy driver.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "sound/SoundFixtures.h"
#include "support/PollUntil.h"
#include "support/ScopedInstance.h"

namespace {

// Fixture: the device runs on a fake clock starting at 1000 ms with a null backend that collects
// what is mixed; tests advance the clock and read the mix with takeCapture.
class AudioMixer : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test uses device_, so a failed create stops the test here.
        ASSERT_EQ(AudioDevice::create(&device_), DS_OK);
        // null_ is the backend's device that holds the mixed samples; capture starts before any
        // buffer plays so no mixed frame is dropped.
        null_ = backend_.device();
        null_->startCapture();
    }
    // Buffers a test makes are released by the test itself; only the device goes here.
    void TearDown() override { device_->release(); }
    // A new buffer of `bytes` of the format (null when refused).
    AudioBuffer* newBuffer(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags = 0) {
        // The DirectSound description: struct size 36, flags, byte count, reserved 0, and the
        // format.
        DSBUFFERDESC description{36, flags, bytes, 0, &format};
        AudioBuffer* buffer = nullptr;
        // A refused format fails this expectation and the helper returns null.
        EXPECT_EQ(device_->createSoundBuffer(&description, &buffer), DS_OK);
        return buffer;
    }
    // A buffer of `frames` frames of the format, every sample `value` (a
    // signed 16-bit value, or the 8-bit byte).
    AudioBuffer* constantBuffer(const WAVEFORMATEX& format, std::uint32_t frames, int value) {
        // Bytes are frames times block align: 4410 frames of 16-bit stereo at 4 bytes a frame make
        // 17640 bytes. CTRLVOLUME lets the level tests call setVolume.
        AudioBuffer* buffer = newBuffer(format, frames * format.nBlockAlign, DSBCAPS_CTRLVOLUME);
        void* region = nullptr;
        std::uint32_t bytes = 0;
        // ENTIREBUFFER locks the whole buffer whatever the 0 offset and size say.
        EXPECT_EQ(buffer->lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* p = static_cast<std::uint8_t*>(region);
        // Steps one sample at a time: 1 byte for 8-bit, 2 for 16-bit.
        for (std::uint32_t i = 0; i < bytes; i += format.wBitsPerSample / 8) {
            if (format.wBitsPerSample == 8) {
                p[i] = static_cast<std::uint8_t>(value);
            } else {
                // 16-bit samples go in low byte first: 20000 is 0x4E20, written as 0x20 then 0x4E.
                p[i] = static_cast<std::uint8_t>(value & 0xFF);
                p[i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            }
        }
        // Unlock is what hands the written bytes to the mixer; the lock test below shows the mix
        // ignoring them before it.
        EXPECT_EQ(buffer->unlock(region, bytes, nullptr, 0), DS_OK);
        return buffer;
    }

    // Time is in milliseconds; installedClock_ makes this the Clock instance, so cursors and
    // mixing move only when a test advances it.
    FakeClock clock_{1000};
    ScopedInstance<Clock> installedClock_{clock_};
    NullAudioBackend backend_;
    AudioDevice* device_ = nullptr;
    NullAudioDevice* null_ = nullptr;
};

// Each case asks for a 4096-byte buffer. Only 8- or 16-bit PCM with 1 or 2 channels at 100 to
// 200000 Hz, with block align and bytes per second matching, is accepted.
TEST_F(AudioMixer, RefusesFormatsItCannotPlay) {
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        HRESULT expected;
    } cases[] = {
        {"16-bit stereo", pcmFormat(44100, 2, 16), DS_OK},
        {"8-bit mono", pcmFormat(11025, 1, 8), DS_OK},
        {"lowest rate", pcmFormat(100, 1, 16), DS_OK},
        {"highest rate", pcmFormat(200000, 2, 16), DS_OK},
        {"not PCM", [] { auto f = pcmFormat(44100, 2, 16); f.wFormatTag = 3; return f; }(), DSERR_BADFORMAT},
        {"24 bits", [] { auto f = pcmFormat(44100, 2, 16); f.wBitsPerSample = 24; f.nBlockAlign = 6;
                          // Block align and bytes per second are kept consistent, 44100 times 6 is
                          // 264600, so only the bit depth is wrong.
                          f.nAvgBytesPerSec = 264600; return f; }(), DSERR_BADFORMAT},
        {"three channels", [] { auto f = pcmFormat(44100, 2, 16); f.nChannels = 3; f.nBlockAlign = 6;
                                 f.nAvgBytesPerSec = 264600; return f; }(), DSERR_BADFORMAT},
        {"rate 99", pcmFormat(99, 1, 16), DSERR_BADFORMAT},
        {"rate 200001", pcmFormat(200001, 1, 16), DSERR_BADFORMAT},
        {"block alignment", [] { auto f = pcmFormat(44100, 2, 16); f.nBlockAlign = 2; return f; }(), DSERR_BADFORMAT},
        {"bytes per second", [] { auto f = pcmFormat(44100, 2, 16); f.nAvgBytesPerSec = 0; return f; }(),
         DSERR_BADFORMAT},
        {"empty record", WAVEFORMATEX{}, DSERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC description{36, 0x58080, 4096, 0, &c.format};
        AudioBuffer* buffer = nullptr;
        EXPECT_EQ(device_->createSoundBuffer(&description, &buffer), c.expected) << c.what;
        // A refused call must leave the out pointer null; an accepted one must hand out a buffer.
        EXPECT_EQ(buffer != nullptr, c.expected == DS_OK) << c.what;
        if (buffer) buffer->release();
    }
}

// The level is 10^(volume/2000) of the sample: -600 gives about 0.501, and 20000 times that rounds
// to 10024. -2000 gives 2000 and -10000 is silent.
TEST_F(AudioMixer, LevelsFollowTheVolume) {
    struct Case {
        std::int32_t volume;
        std::int32_t expected;  // of a constant 20000
    } cases[] = {
        {0, 20000},      // exactly 1
        {-600, 10024},   // 10^(-0.3): about half the amplitude
        {-2000, 2000},   // a tenth
        {-10000, 0},     // exactly silent
    };
    for (const Case& c : cases) {
        AudioBuffer* buffer = constantBuffer(pcmFormat(44100, 2, 16), 4410, 20000);
        ASSERT_EQ(buffer->setVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // 10 ms at 44100 Hz is 441 frames, 882 stereo samples.
        clock_.advance(10);
        std::vector<std::int16_t> mix = null_->takeCapture();
        ASSERT_EQ(mix.size(), 441u * 2);
        // One step either way allows for rounding; the exact end points are checked next.
        for (std::int16_t sample : mix) ASSERT_NEAR(sample, c.expected, 1) << c.volume;
        if (c.volume == 0 || c.volume == -10000) {
            EXPECT_EQ(mix[0], c.expected);
        }
        buffer->release();
    }
    AudioBuffer* buffer = constantBuffer(pcmFormat(44100, 2, 16), 4410, 0);
    // Volumes above 0 or below -10000 are refused.
    EXPECT_EQ(buffer->setVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->setVolume(-10001), DSERR_INVALIDPARAM);
    buffer->release();
}

TEST_F(AudioMixer, MonoGoesToBothSidesAndSumsSaturate) {
    // 8-bit mono: byte 192 is +64, scaled to 16 bits.
    AudioBuffer* mono = constantBuffer(pcmFormat(44100, 1, 8), 4410, 192);
    mono->play(0, 0, DSBPLAY_LOOPING);
    clock_.advance(1);
    std::vector<std::int16_t> mix = null_->takeCapture();
    // 1 ms at 44100 Hz is 44.1 frames; the capture holds 44 whole frames.
    ASSERT_EQ(mix.size(), 44u * 2);
    for (std::int16_t sample : mix) ASSERT_EQ(sample, 16384);
    mono->release();

    // a is 22050 Hz mono at +30000 and b is stereo at -30000. A zero sum on both sides shows the
    // mono buffer reaches both sides after resampling.
    AudioBuffer* a = constantBuffer(pcmFormat(22050, 1, 16), 2205, 30000);
    AudioBuffer* b = constantBuffer(pcmFormat(44100, 2, 16), 4410, -30000);
    AudioBuffer* c = constantBuffer(pcmFormat(44100, 2, 16), 4410, -30000);
    a->play(0, 0, DSBPLAY_LOOPING);
    b->play(0, 0, DSBPLAY_LOOPING);
    clock_.advance(1);
    mix = null_->takeCapture();
    for (std::int16_t sample : mix) ASSERT_EQ(sample, 0);
    a->stop();
    // With a stopped, b and c sum to -60000, which is clamped to -32768 instead of wrapping.
    c->play(0, 0, DSBPLAY_LOOPING);
    clock_.advance(1);
    mix = null_->takeCapture();
    for (std::int16_t sample : mix) ASSERT_EQ(sample, -32768);
    a->release();
    b->release();
    c->release();
}

TEST_F(AudioMixer, OtherRatesAreResampledToTheRightLengthAndOneShotsEndAtCursorZero) {
    // 0.1 s at 48 kHz, played once: 4410 output frames of sound, then silence.
    AudioBuffer* buffer = constantBuffer(pcmFormat(48000, 2, 16), 4800, 1000);
    ASSERT_EQ(buffer->setCurrentPosition(4), DS_OK);
    ASSERT_EQ(buffer->setCurrentPosition(0), DS_OK);
    // Flags 0 play the buffer once, with no loop.
    buffer->play(0, 0, 0);
    clock_.advance(50);
    // Both start non-zero so the call must write them.
    std::uint32_t play = 1, write = 1;
    ASSERT_EQ(buffer->getCurrentPosition(&play, &write), DS_OK);
    // The cursor is in bytes, 4 per frame; 50 ms at 48 kHz is 2400 frames.
    EXPECT_NEAR(play / 4.0, 2400.0, 1.0);  // 50 ms at 48 kHz
    // 200 ms in all give 8820 output frames.
    clock_.advance(150);
    std::vector<std::int16_t> mix = null_->takeCapture();
    ASSERT_EQ(mix.size(), 8820u * 2);
    size_t sounding = 0;
    // Counts non-zero left-side samples, every other entry.
    for (size_t i = 0; i < mix.size(); i += 2) sounding += mix[i] != 0;
    EXPECT_NEAR(static_cast<double>(sounding), 4410.0, 1.0);
    EXPECT_FALSE(buffer->isPlaying());
    ASSERT_EQ(buffer->getCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 0u);
    buffer->release();

    // A ramp at 22050 Hz interpolates the frame between two samples.
    WAVEFORMATEX half = pcmFormat(22050, 1, 16);
    // 8 bytes hold four mono 16-bit samples.
    DSBUFFERDESC description{36, 0, 8, 0, &half};
    AudioBuffer* ramp = nullptr;
    ASSERT_EQ(device_->createSoundBuffer(&description, &ramp), DS_OK);
    void* region = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(ramp->lock(0, 8, &region, &bytes, nullptr, nullptr, 0), DS_OK);
    const std::uint8_t samples[8] = {0x00, 0x00, 0xE8, 0x03, 0xD0, 0x07, 0xB8, 0x0B};  // 0, 1000, 2000, 3000
    std::memcpy(region, samples, 8);
    ramp->unlock(region, bytes, nullptr, 0);
    ramp->play(0, 0, 0);
    clock_.advance(1);
    mix = null_->takeCapture();
    // At 22050 Hz each input sample spans two output frames, so the frame between two samples
    // takes their midpoint. The last sample is held for both its frames, and the frame after the
    // end is silent.
    const std::int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(mix[2 * i], expected[i]) << i;
    ramp->release();
}

TEST_F(AudioMixer, LockHandsOutStagingMemoryThatUnlockPublishes) {
    WAVEFORMATEX format = pcmFormat(44100, 2, 16);
    AudioBuffer* buffer = newBuffer(format, 4000);
    ASSERT_TRUE(buffer);
    void *r1 = nullptr, *r2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // A range across the end comes in two regions.
    ASSERT_EQ(buffer->lock(3000, 2000, &r1, &n1, &r2, &n2, 0), DS_OK);
    // Offsets 3000 to 4000 give 1000 bytes; the other 1000 wrap round to offset 0.
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(n2, 1000u);
    // r2 is the start of the staging memory and r1 lies 3000 bytes into it.
    EXPECT_EQ(static_cast<std::uint8_t*>(r1) - static_cast<std::uint8_t*>(r2), 3000);
    // Offset 4000 is past the last byte of a 4000-byte buffer, 4001 bytes is more than the whole,
    // and unlocking a pointer lock never handed out is refused.
    EXPECT_EQ(buffer->lock(4000, 4, &r1, &n1, &r2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->lock(0, 4001, &r1, &n1, &r2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->unlock(&format, 4, nullptr, 0), DSERR_INVALIDPARAM);

    // Written but not unrefilled: the mixer still plays the old (silent) ring.
    ASSERT_EQ(buffer->lock(0, 4000, &r1, &n1, &r2, &n2, 0), DS_OK);
    // Only the staging copy holds 0x40 until unlock.
    std::memset(r1, 0x40, n1);
    buffer->play(0, 0, DSBPLAY_LOOPING);
    clock_.advance(2);
    for (std::int16_t sample : null_->takeCapture()) ASSERT_EQ(sample, 0);
    buffer->unlock(r1, n1, r2, n2);
    clock_.advance(2);
    // After unlock each 16-bit sample reads 0x4040, two 0x40 bytes.
    for (std::int16_t sample : null_->takeCapture()) ASSERT_EQ(sample, 0x4040);
    buffer->release();
}

// A buffer released leaves its memory for the next one made of no greater
// size (a new scene's sounds take the last scene's memory, already in
// place), which starts silent all the same.
TEST_F(AudioMixer, ANewBufferTakesAReleasedOnesMemoryAndStartsSilent) {
    const WAVEFORMATEX format = pcmFormat(44100, 2, 16);
    // The loud buffer's staging address is kept to compare with the next buffer's.
    AudioBuffer* loud = constantBuffer(format, 1000, 0x2000);
    void *r1 = nullptr, *r2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(loud->lock(0, 0, &r1, &n1, &r2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    const void* memory = r1;
    loud->unlock(r1, n1, r2, n2);
    loud->release();

    // 800 frames is no more than the released 1000, so the new buffer may take that memory.
    DSBUFFERDESC description{36, 0, 800 * format.nBlockAlign, 0, &format};
    AudioBuffer* quiet = nullptr;
    ASSERT_EQ(device_->createSoundBuffer(&description, &quiet), DS_OK);
    ASSERT_EQ(quiet->lock(0, 0, &r1, &n1, &r2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Its staging memory is the released buffer's.
    EXPECT_EQ(r1, memory);
    // The reused memory reads as zeros though the released buffer had written 0x2000 in it.
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(r1), static_cast<std::uint8_t*>(r1) + n1),
              std::vector<std::uint8_t>(n1, 0));
    quiet->unlock(r1, n1, r2, n2);
    quiet->play(0, 0, DSBPLAY_LOOPING);
    // Drops whatever was captured before this clock step.
    null_->takeCapture();
    clock_.advance(10);
    for (std::int16_t sample : null_->takeCapture()) ASSERT_EQ(sample, 0);
    quiet->release();
}

// A new buffer takes the released memory as it is and clears each part as
// it is first handed out or played: a lock in the middle hands out zeros,
// and a one-shot play of a buffer written only there is silent elsewhere.
TEST_F(AudioMixer, ReusedMemoryIsSilentWhereverNothingWasWritten) {
    const WAVEFORMATEX format = pcmFormat(44100, 2, 16);
    // Makes and releases a loud buffer of the same size so the next buffer takes its memory.
    constantBuffer(format, 1000, 0x2000)->release();
    AudioBuffer* buffer = newBuffer(format, 1000 * format.nBlockAlign);
    ASSERT_TRUE(buffer);
    void *r1 = nullptr, *r2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // Frames 500 to 599.
    ASSERT_EQ(buffer->lock(2000, 400, &r1, &n1, &r2, &n2, 0), DS_OK);
    // Offset 2000 is frame 500 at 4 bytes a frame, and 400 bytes is 100 frames.
    ASSERT_EQ(n1, 400u);
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(r1), static_cast<std::uint8_t*>(r1) + n1),
              std::vector<std::uint8_t>(n1, 0));
    std::memset(r1, 0x01, n1);
    ASSERT_EQ(buffer->unlock(r1, n1, r2, n2), DS_OK);
    null_->takeCapture();
    buffer->play(0, 0, 0);
    clock_.advance(40);  // the whole buffer (1000 frames are 23 ms) and silence after
    std::size_t written = 0;
    for (std::int16_t sample : null_->takeCapture()) {
        // Every sample is either silence or the 0x0101 written in frames 500 to 599.
        ASSERT_TRUE(sample == 0 || sample == 0x0101) << sample;
        written += sample == 0x0101;
    }
    EXPECT_EQ(written, 200u);  // 100 frames, both sides
    buffer->release();
}

// 600 ms at 44100 Hz is 26460 frames, 105840 bytes. Stop holds the cursor while the clock runs on.
TEST_F(AudioMixer, CursorsFollowTheClockAndStopKeepsThem) {
    AudioBuffer* buffer = constantBuffer(pcmFormat(44100, 2, 16), 44100, 1);
    std::uint32_t play = 0;
    buffer->play(0, 0, DSBPLAY_LOOPING);
    clock_.advance(600);
    buffer->getCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 26460u * 4);
    buffer->stop();
    clock_.advance(300);
    buffer->getCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 26460u * 4);
    // Setting the cursor takes at once, also while playing; looping wraps.
    buffer->play(0, 0, DSBPLAY_LOOPING);
    // The byte 44000 × 4 + 3 falls inside a frame; the result below shows it taken as frame 44000.
    ASSERT_EQ(buffer->setCurrentPosition(44000 * 4 + 3), DS_OK);
    clock_.advance(10);
    buffer->getCurrentPosition(&play, nullptr);
    // 441 frames on from 44000 in a 44100-frame loop is 44441, which wraps to 341 frames, 1364
    // bytes.
    EXPECT_EQ(play, (44000u + 441u - 44100u) * 4);
    EXPECT_TRUE(buffer->isPlaying());
    buffer->release();
}

TEST_F(AudioMixer, CapabilitiesAndThePrimaryBuffer) {
    DSCAPS caps;
    EXPECT_EQ(device_->getCaps(&caps), DSERR_INVALIDPARAM);  // size not set
    // The report is filled only once the record's size field is set.
    caps.dwSize = 96;
    ASSERT_EQ(device_->getCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags, 0x1Fu);  // continuous rate, 16/8-bit, mono, stereo
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);
    // No hardware mixing or hardware memory is reported.
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 0u);
    EXPECT_EQ(caps.dwMaxHwMixingStaticBuffers, 0u);
    EXPECT_EQ(caps.dwFreeHwMemBytes, 0u);
    EXPECT_EQ(caps.dwTotalHwMemBytes, 0u);

    // Level 2 is accepted and level 5 refused.
    EXPECT_EQ(device_->setCooperativeLevel(nullptr, 2), DS_OK);
    EXPECT_EQ(device_->setCooperativeLevel(nullptr, 5), DSERR_INVALIDPARAM);
    // A primary buffer takes no byte count or format here; setFormat sets one later.
    DSBUFFERDESC primaryDescription{36, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr};
    AudioBuffer* primary = nullptr;
    ASSERT_EQ(device_->createSoundBuffer(&primaryDescription, &primary), DS_OK);
    WAVEFORMATEX format = pcmFormat(44100, 2, 16);
    EXPECT_EQ(primary->setFormat(&format), DS_OK);
    WAVEFORMATEX bad{};
    EXPECT_EQ(primary->setFormat(&bad), DSERR_BADFORMAT);
    // The primary buffer accepts play and stop.
    EXPECT_EQ(primary->play(0, 0, DSBPLAY_LOOPING), DS_OK);
    primary->stop();
    primary->release();
}

TEST_F(AudioMixer, WaveFormatRecordLayout) {
    std::uint8_t bytes[18];
    // writeWaveFormat lays out the 18-byte record, compared byte for byte with the table.
    writeWaveFormat(pcmFormat(44100, 2, 16), bytes);
    const std::uint8_t expected[18] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                       0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, 18), 0);
    // Reading back gives 44100 × 4 = 176400 bytes a second and 2 channels × 2 bytes = 4 for block
    // align.
    WAVEFORMATEX back = readWaveFormat(expected);
    EXPECT_EQ(back.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(back.nBlockAlign, 4);
}

// The SDL backend on SDL's dummy driver: its own thread mixes while the main
// thread refills through lock and unlock.
TEST(AudioThreads, SdlDeviceMixesWhileTheMainThreadRefills) {
    AudioDevice* device = nullptr;
    // A failed create reports the SDL_AUDIODRIVER value in use; the GNU ?: keeps the left side
    // unless it is null.
    ASSERT_EQ(AudioDevice::create(&device), DS_OK) << "SDL_AUDIODRIVER=" << (std::getenv("SDL_AUDIODRIVER") ?: "");
    WAVEFORMATEX format = pcmFormat(44100, 2, 16);
    // 17640 bytes is 0.1 s of 44100 Hz 16-bit stereo, ten blocks of 1764 bytes.
    DSBUFFERDESC description{36, 0x58080, 17640, 0, &format};
    AudioBuffer* buffer = nullptr;
    ASSERT_EQ(device->createSoundBuffer(&description, &buffer), DS_OK);
    ASSERT_EQ(buffer->play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::uint32_t first = 0, moved = 0, last = 0;
    buffer->getCurrentPosition(&first, nullptr);
    int refills = 0;
    bool refilled = true;
    // At least 200 refills, and on until the device's thread has moved the
    // play cursor: a loaded machine may give that thread its turn late.
    pollUntil(
        [&] {
            void *r1 = nullptr, *r2 = nullptr;
            std::uint32_t n1 = 0, n2 = 0;
            const int i = refills++;
            // Refill i writes block i mod 10, going round the ring; a failed lock ends the poll
            // with refilled false.
            if (buffer->lock(static_cast<std::uint32_t>(i % 10) * 1764, 1764, &r1, &n1, &r2, &n2, 0) != DS_OK) {
                refilled = false;
                return true;
            }
            // The fill byte is i's low byte, so each refill writes a different pattern while the
            // device thread reads.
            std::memset(r1, i, n1);
            refilled = buffer->unlock(r1, n1, r2, n2) == DS_OK;
            // The volume falls by 37 each refill, taken modulo 10000 so it stays between 0 and
            // -9999.
            buffer->setVolume(-(i * 37 % 10000));
            std::uint32_t cursor = 0;
            buffer->getCurrentPosition(&cursor, nullptr);
            // Counts the polls where the play cursor differs from the last one seen.
            moved += cursor != last;
            last = cursor;
            // Stops on any failed refill, or after 200 refills once the cursor has moved at least
            // once.
            return !refilled || (refills >= 200 && moved > 0);
        },
        std::chrono::milliseconds(2));
    EXPECT_TRUE(refilled) << "refill " << refills;
    EXPECT_GT(moved, 0u);
    buffer->stop();
    buffer->release();
    device->release();
}

// An unknown driver name makes create fail with NODRIVER and write null over the out pointer,
// which starts non-null to show it.
TEST(AudioDeviceCreation, NoDriverIsRefused) {
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // A copy is taken because setenv may change the memory getenv pointed at.
    const std::string saved = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    AudioDevice* device = reinterpret_cast<AudioDevice*>(1);
    EXPECT_EQ(AudioDevice::create(&device), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    // Puts the variable back as it was, or removes it if it was unset.
    if (previous) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

}  // namespace
