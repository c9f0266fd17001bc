/*
 * Decodes an Ogg Vorbis file through libvorbisfile into 16-bit little-endian signed PCM, with the
 * decoder reading the project's File through a set of callbacks. open clears the end and broken
 * flags, releases any earlier stream, opens the file and the Vorbis stream, fills the caller's
 * format, and caches the total length in seconds and in samples. read pulls PCM through
 * readStream. A non-looping decoder then marks its end, while a looping one seeks to its loop
 * start and keeps reading. A stream error sets broken_, and read then fails until the next open.
 */
#include "sound/OggDecoder.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/Text.h"
#include "services/DebugInfo.h"

namespace {
constexpr const char* kSource = "OggDecoder";
// Holes in a row before a stream counts as broken.
constexpr int kMaxHoles = 64;

// Turns the byte count File::read gives into whole items of `size` bytes, which is how the read
// callback reports its result: reading 38 bytes with size 4 reports 9 items. Size 0 returns 0
// rather than dividing by zero.
size_t readCallback(void* buffer, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    return static_cast<File*>(source)->read(buffer, size * count) / size;
}
// Any whence other than SEEK_CUR or SEEK_END seeks from the beginning. The result is 0 on success
// and -1 on failure.
int seekCallback(void* source, ogg_int64_t offset, int whence) {
    File::Origin origin = whence == SEEK_CUR ? File::Origin::Current
                          : whence == SEEK_END ? File::Origin::End
                                               : File::Origin::Begin;
    return static_cast<File*>(source)->seek(offset, origin) ? 0 : -1;
}
long tellCallback(void* source) { return static_cast<long>(static_cast<File*>(source)->tell()); }

// With no close callback, ov_clear leaves the file open, so close() closes file_ itself after
// clearing the stream.
const ov_callbacks kFileCallbacks = {readCallback, seekCallback, nullptr, tellCallback};
}  // namespace

OggDecoder::~OggDecoder() { close(); }

HRESULT OggDecoder::open(std::string_view name, WAVEFORMATEX* format) {
    end_ = 0;
    broken_ = false;
    fileName_ = std::string(name);
    // Runs after fileName_ is set and before the new file opens, so the earlier stream and file
    // are released first.
    close();
    // A file that does not open has no length (not the last file's).
    totalSeconds_ = 0.0;
    totalSamples_ = 0;
    file_ = File::openExisting(name);
    // errno is taken right after the open, before the Vorbis calls can overwrite it.
    int error = errno;
    if (file_ && ov_open_callbacks(&file_, &stream_, nullptr, 0, kFileCallbacks) == 0) {
        streamOpen_ = true;
    } else {
        // If the file opened but is no Vorbis stream, the errno left by that attempt is logged;
        // otherwise the open's errno is logged.
        error = file_ ? errno : error;
        // A file that is no Ogg Vorbis stream is closed again.
        file_.close();
        if (g_debugInfo) g_debugInfo->write(text::cp932ToUtf8(name));
        logLine("Not Found");
        logLine(std::to_string(error));
        logFailure(kSource, 38, E_FAIL);
        return E_FAIL;
    }
    // -1 asks for the current logical bitstream's information.
    info_ = ov_info(&stream_, -1);
    // Returns with the stream still open; close, the destructor or the next open releases it.
    if (!info_) {
        logNullPointerWarning(kSource, 43);
        return E_FAIL;
    }
    if (format) {
        format->wFormatTag = WAVE_FORMAT_PCM;
        format->nChannels = static_cast<std::uint16_t>(info_->channels);
        format->nSamplesPerSec = static_cast<std::uint32_t>(info_->rate);
        // Two bytes per 16-bit sample in each channel: stereo at 44100 Hz gives 4 bytes per frame
        // and 176400 bytes a second.
        format->nBlockAlign = static_cast<std::uint16_t>(info_->channels * 2);
        format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
        format->wBitsPerSample = 16;
        format->cbSize = 0;
    }
    const double total = ov_time_total(&stream_, -1);
    // ov_time_total and ov_pcm_total return a negative error code on failure, which is stored as 0
    // here.
    totalSeconds_ = total > 0.0 ? total : 0.0;
    totalSamples_ = ov_pcm_total(&stream_, -1);
    if (totalSamples_ < 0) totalSamples_ = 0;
    return S_OK;
}

// Calls ov_read until `bytes` are filled, the stream ends (0) or a lasting error occurs. The
// arguments 0, 2 and 1 ask for little-endian, 16-bit, signed samples. Holes are skipped while
// fewer than kMaxHoles come in a row: the 1st through 63rd consecutive hole continue, and the 64th
// falls through to the error branch and sets broken_.
std::uint32_t OggDecoder::readStream(std::uint8_t* destination, std::uint32_t bytes) {
    std::uint32_t done = 0;
    int holes = 0;
    while (done < bytes && !broken_) {
        int section = 0;
        const long got = ov_read(&stream_, reinterpret_cast<char*>(destination + done),
                                 static_cast<int>(bytes - done), 0, 2, 1, &section);
        if (got == 0) break;
        if (got == OV_HOLE && ++holes < kMaxHoles) continue;
        if (got < 0) {
            // Any other error ends the stream here: silence from now on (the
            // track logs the failed read once).
            broken_ = true;
            break;
        }
        // Any decoded data ends a run of holes.
        holes = 0;
        done += static_cast<std::uint32_t>(got);
    }
    return done;
}

HRESULT OggDecoder::read(void* destination, std::uint32_t bytes) {
    // A null destination is logged but still succeeds, with nothing written.
    if (!destination) {
        logNullPointerWarning(kSource, 87);
        return S_OK;
    }
    if (bytes == 0) return S_OK;
    if (!streamOpen_ || broken_) return E_FAIL;
    auto* out = static_cast<std::uint8_t*>(destination);
    // The number of bytes written is not returned, so a short read still gives S_OK.
    std::uint32_t done = readStream(out, bytes);
    if (!loop_) {
        // When totalSamples_ is 0 (length unknown), any read sets the end flag.
        if (ov_pcm_tell(&stream_) >= totalSamples_) end_ = 1;
    } else if (ov_pcm_tell(&stream_) >= totalSamples_) {
        seekPcm(loopStart_);
        done += readStream(out + done, bytes - done);
    }
    // E_FAIL means the stream broke during this call or an earlier one, even if some bytes were
    // written.
    return broken_ ? E_FAIL : S_OK;
}

// Clears the Vorbis stream before closing file_, since the stream's callbacks read from that file.
// info_ points into the stream and is cleared with it. Calling close a second time does nothing
// more.
HRESULT OggDecoder::close() {
    if (streamOpen_) {
        ov_clear(&stream_);
        streamOpen_ = false;
    }
    info_ = nullptr;
    file_.close();
    return S_OK;
}

HRESULT OggDecoder::rewind() {
    // The end flag clears even when no stream is open.
    end_ = 0;
    if (!streamOpen_) return E_FAIL;
    return ov_time_seek(&stream_, 0.0) == 0 ? S_OK : E_FAIL;
}

// A seek that failed leaves libvorbisfile without a place in the stream (its
// sample position -1), and ov_time_tell then reads before the stream's
// information records: no place tells 0.
double OggDecoder::tellTime() {
    if (!streamOpen_ || ov_pcm_tell(&stream_) < 0) return 0.0;
    return ov_time_tell(&stream_);
}

double OggDecoder::getTotalTime() { return totalSeconds_; }

HRESULT OggDecoder::seekPcm(std::uint32_t bytes) {
    if (!streamOpen_) return E_FAIL;
    // Divides by 4, the bytes in one 16-bit stereo frame: byte offset 176400 becomes frame 44100.
    return ov_pcm_seek(&stream_, static_cast<ogg_int64_t>(bytes / 4)) == 0 ? S_OK : E_FAIL;
}
