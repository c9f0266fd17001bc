/*
 * Gives the base decoder do-nothing members that succeed with no data, zero time and zero length,
 * and chooses the concrete decoder for a sound kind.
 */
#include "sound/SoundDecoder.h"

#include "sound/OggDecoder.h"
#include "sound/RawWavDecoder.h"
#include "sound/WavDecoder.h"

HRESULT SoundDecoder::open(std::string_view, WAVEFORMATEX*) { return S_OK; }
HRESULT SoundDecoder::read(void*, std::uint32_t) { return S_OK; }
HRESULT SoundDecoder::close() { return S_OK; }
HRESULT SoundDecoder::rewind() { return S_OK; }
double SoundDecoder::tellTime() { return 0.0; }
double SoundDecoder::getTotalTime() { return 0.0; }
HRESULT SoundDecoder::seekPcm(std::uint32_t) { return S_OK; }

// Ogg is the default: kSoundKindOgg and any unknown kind both get an OggDecoder.
std::unique_ptr<SoundDecoder> SoundDecoder::create(std::uint32_t kind) {
    switch (kind) {
        case kSoundKindWav:
            return std::make_unique<WavDecoder>();
        case kSoundKindRaw:
            return std::make_unique<RawWavDecoder>();
        default:
            return std::make_unique<OggDecoder>();
    }
}
