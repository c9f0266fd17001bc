// vorly-sound: decodes and plays sound files with the engine's own decoders,
// track and mixer, on the null sound device (no sound card needed).
//
//   vorly-sound info FILE | GAME ENTRY
//       decodes the whole file (".wav" as WAV, anything else as Ogg Vorbis)
//       and prints its format, duration, byte count, CRC-32 and peak; a file
//       a track cannot play is refused as `render` refuses it, and nothing
//       is written beside the file
//   vorly-sound render FILE | GAME ENTRY [--volume V] [--seconds S] [--out PCM]
//       plays the file on a track as the engine does, one update per 1/60 s
//       of virtual time, and prints the RMS and peak of the 44.1 kHz mix
//       (16-bit stereo), which --out writes raw
//
// GAME ENTRY names an entry of a game folder's "raw" archive, as the scripts'
// tracks name the game's effects ("se_shot.wav.raw"), read as the engine reads
// it. The engine's paths are rooted at GAME, or where the engine can name
// FILE in cp932 (see tool_input::enterForEngine). The engine's
// log stays out of the output (--log or -v: its lines on standard error); a
// file that does not open exits with 1 and one line that says why: no such
// file, a folder or a FIFO, larger than 64 MiB, not a sound the decoders
// read, or a format no track plays; a game whose "raw" archive is missing or
// damaged, naming the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/PlatformSet.h"
#include "platform/Text.h"
#include "services/ArchiveManager.h"
#include "services/Crc32.h"
#include "services/Managers.h"
#include "sound/DSoundTrack.h"
#include "sound/OggDecoder.h"
#include "sound/WavDecoder.h"
#include "ToolArchive.h"
#include "ToolInput.h"
#include "ToolOutput.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: vorly-sound info FILE | GAME ENTRY\n"
                 "       vorly-sound render FILE | GAME ENTRY [--volume V] [--seconds S] [--out PCM]\n"
                 "       --log (or -v): the debug log on standard error\n");
    return 2;
}

// The null sound device on virtual time, as the engine's tracks play on it.
class ToolDevice {
public:
    ToolDevice() { AudioDevice::create(&device_); }
    ~ToolDevice() {
        if (device_) device_->release();
    }
    ToolDevice(const ToolDevice&) = delete;
    ToolDevice& operator=(const ToolDevice&) = delete;
    AudioDevice* device() const { return device_; }
    NullAudioDevice* nullDevice() const { return platform_.audio()->device(); }
    FakeClock& clock() { return *platform_.virtualClock(); }

private:
    PlatformSet platform_{"headless"};
    AudioDevice* device_ = nullptr;
};

bool isWav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    return ending == ".wav";
}

// What to decode: an engine file name (cp932), the decoder kind, and the
// file or entry as the command line gave it.
struct SoundSource {
    std::string name;
    std::uint32_t kind;
    std::string given;
};

// A loose file: ".wav" as WAV, anything else as Ogg Vorbis. The engine's
// paths are rooted where it finds the file under a name it can spell; an
// empty name (with `failure` set) when there is none.
SoundSource fileSource(const char* argument, const ToolRun& tool, std::string& failure) {
    std::string name = tool_input::enterForEngine(tool.folder(), argument, failure);
    const std::uint32_t kind = isWav(argument) ? kSoundKindWav : kSoundKindOgg;
    return {std::move(name), kind, argument};
}

// An entry of the game folder's "raw" archive, read through the archive
// manager as the engine reads its effects.
SoundSource gameSource(const char* game, const char* entry, std::unique_ptr<ArchiveManager>& archive) {
    std::error_code ec;
    Path::setRoot(fs::absolute(game, ec).lexically_normal());
    archive = std::make_unique<ArchiveManager>();
    archive->loadIndex("raw");
    g_archiveManager = archive.get();
    return {text::utf8ToCp932(entry), kSoundKindRaw, entry};
}

// A decoder of the source's kind; a loose WAV writes no raw cache beside it.
std::unique_ptr<SoundDecoder> makeDecoder(const SoundSource& source) {
    std::unique_ptr<SoundDecoder> decoder(SoundDecoder::create(source.kind));
    if (source.kind == kSoundKindWav) static_cast<WavDecoder*>(decoder.get())->setWritesRawCache(false);
    return decoder;
}

// The largest loose sound file the tool decodes (info holds the whole sound
// decoded): minutes of music, far more than an effect or a track.
constexpr std::uint64_t kMostSoundBytes = 64u << 20;

// Why a track cannot open the source: no such file, not a sound the
// decoders read, or a format no track plays. Noted as the run's failure.
int refuse(const SoundSource& source, ToolRun& tool) {
    if (source.kind != kSoundKindRaw) {
        if (const std::string refusal = tool_input::refusal(source.given, kMostSoundBytes); !refusal.empty())
            return tool.fail(refusal);
    }
    WAVEFORMATEX format{};
    if (FAILED(makeDecoder(source)->open(source.name, &format))) {
        return tool.fail(source.given + " is not a sound vorly-sound can read (" +
                        (source.kind == kSoundKindOgg ? "read as Ogg Vorbis, which it is not; a WAV file's name ends in .wav"
                                                      : "not a WAV file it can decode") +
                        ")");
    }
    return tool.fail(source.given + ": no track plays its format (tag " + std::to_string(format.wFormatTag) + ", " +
                    std::to_string(format.nChannels) + " channels, " + std::to_string(format.nSamplesPerSec) +
                    " Hz, " + std::to_string(format.wBitsPerSample) + " bits)");
}

// Whether the Ogg file at `path` ends as a whole stream does: its pages follow
// one another up to its last byte, and the last is marked the stream's end.
bool oggEndsWhole(const std::string& path) {
    std::string failure;
    const std::optional<std::vector<std::uint8_t>> bytes = tool_input::read(path, kMostSoundBytes, failure);
    if (!bytes) return false;
    constexpr std::size_t kHeaderBytes = 27;  // "OggS", version, flags, granule, serial, sequence, CRC, segments
    constexpr std::uint8_t kEndOfStream = 0x04;
    std::size_t at = 0;
    std::uint8_t flags = 0;
    while (at + kHeaderBytes <= bytes->size() && std::memcmp(bytes->data() + at, "OggS", 4) == 0) {
        const std::size_t segments = (*bytes)[at + 26];
        if (at + kHeaderBytes + segments > bytes->size()) return false;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += (*bytes)[at + kHeaderBytes + i];
        flags = (*bytes)[at + 5];
        at += kHeaderBytes + segments + body;
    }
    return at == bytes->size() && (flags & kEndOfStream) != 0;
}

int info(const SoundSource& source, ToolRun& tool) {
    const std::string& name = source.name;
    // Inspecting a loose WAV writes no raw cache beside it.
    std::unique_ptr<SoundDecoder> decoder = makeDecoder(source);
    WAVEFORMATEX format{};
    // As a track opens a file: a decoder that failed leaves the format empty,
    // and the buffer for the format decides what can be played.
    const HRESULT opened = decoder->open(name, &format);
    ToolDevice sound;
    if (FAILED(DSoundTrack::checkBuffer(name, format, sound.device())) || FAILED(opened)) return refuse(source, tool);
    // The WAV decoders say nothing at their end: the data size bounds the reads.
    const bool wav = source.kind != kSoundKindOgg;
    std::vector<std::uint8_t> pcm;
    std::vector<std::uint8_t> piece(176400);
    while (true) {
        std::uint32_t want = static_cast<std::uint32_t>(piece.size());
        if (wav) want = std::min<std::uint64_t>(want, decoder->getDataSize() - pcm.size());
        if (want == 0) break;
        std::fill(piece.begin(), piece.end(), 0);
        const std::size_t before = pcm.size();
        if (FAILED(decoder->read(piece.data(), want))) return tool.fail(source.given + " cannot be decoded to its end");
        pcm.insert(pcm.end(), piece.begin(), piece.begin() + want);
        if (!wav && decoder->isEnded()) break;
        if (pcm.size() == before) break;
    }
    // The last Ogg read is short: what it left unwritten is not sound.
    if (!wav && format.nAvgBytesPerSec) {
        const double total = decoder->getTotalTime() * format.nAvgBytesPerSec;
        const std::uint64_t bytes = static_cast<std::uint64_t>(std::llround(total)) / format.nBlockAlign * format.nBlockAlign;
        if (bytes < pcm.size()) pcm.resize(bytes);
    }
    // A file cut short decodes up to its cut as a shorter sound: the pages
    // tell, not the length.
    if (source.kind == kSoundKindOgg && !oggEndsWhole(source.given)) {
        tool.remark(source.given + " is cut short: its Ogg stream ends without its last page (" +
                    std::to_string(static_cast<unsigned>(std::max(0.0, decoder->getTotalTime() * 1000.0))) +
                    " ms decoded)");
    }
    int peak = 0;
    if (format.wBitsPerSample == 8) {
        for (std::uint8_t b : pcm) peak = std::max(peak, std::abs((static_cast<int>(b) - 128) * 256));
    } else {
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)))));
        }
    }
    std::printf("format %u %u %u %u\n", format.wFormatTag, format.nChannels, format.nSamplesPerSec,
                format.wBitsPerSample);
    std::printf("duration_ms %u\n", static_cast<unsigned>(std::max(0.0, decoder->getTotalTime() * 1000.0)));
    std::printf("bytes %zu\n", pcm.size());
    std::printf("crc32 %08x\n", crc32(pcm.data(), pcm.size()));
    std::printf("peak %d\n", peak);
    return 0;
}

int render(const SoundSource& source, int argc, char** argv, ToolRun& tool) {
    std::int32_t volume = 0;
    double seconds = -1.0;
    std::string out;
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        if (option == "--volume") {
            volume = static_cast<std::int32_t>(std::strtol(argv[++i], nullptr, 10));
        } else if (option == "--seconds") {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (option == "--out") {
            out = argv[++i];
        } else {
            return usage();
        }
    }
    ToolDevice sound;
    int status = 0;
    {
        DSoundTrack track;
        if (FAILED(track.open(source.name, source.kind, sound.device()))) {
            status = refuse(source, tool);
        } else {
            track.setVolume(volume);
            if (seconds < 0) seconds = track.getDuration() / 1000.0;
            sound.nullDevice()->startCapture();
            track.play();
            const std::uint64_t totalMs = static_cast<std::uint64_t>(std::max(0.0, seconds) * 1000.0);
            // 60 frames a second: 16, 17, 17 ms.
            for (std::uint64_t frame = 0, elapsed = 0; elapsed < totalMs; ++frame) {
                const std::uint32_t step =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(frame % 3 == 0 ? 16 : 17, totalMs - elapsed));
                sound.clock().advance(step);
                elapsed += step;
                track.update();
            }
            std::vector<std::int16_t> mix = sound.nullDevice()->takeCapture();
            const std::size_t frames = static_cast<std::size_t>(totalMs * kAudioOutputRate / 1000);
            mix.resize(std::min(mix.size(), frames * kAudioOutputChannels));
            double sum = 0.0;
            int peak = 0;
            for (std::int16_t s : mix) {
                sum += static_cast<double>(s) * s;
                peak = std::max(peak, std::abs(static_cast<int>(s)));
            }
            std::printf("rms %.3f\n", mix.empty() ? 0.0 : std::sqrt(sum / mix.size()));
            std::printf("peak %d\n", peak);
            if (!out.empty()) {
                const std::string written = tool_output::write(out, mix.data(), mix.size() * sizeof mix[0]);
                if (!written.empty()) status = tool.fail(written);
            }
        }
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    // The archive's fatal exit ends the process from this thread.
    ToolRun tool("vorly-sound", argc, argv);
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command != "info" && command != "render") return usage();
    // A folder followed by a name is a game folder and an entry of its archive.
    std::unique_ptr<ArchiveManager> archive;
    const bool game = argc >= 4 && std::string_view(argv[3]).rfind("--", 0) != 0;
    if (game) {
        if (const std::string refusal = tool_input::folderRefusal(argv[2]); !refusal.empty()) return tool.fail(refusal);
    }
    // A file that is not one, or is too large, is refused before a decoder
    // meets it (a missing one goes on to the decoder, whose log says so); an
    // archive whose index is missing or damaged before the engine would end
    // the run for the entry it could not find.
    std::error_code error;
    if (const std::string refusal = game || !fs::exists(argv[2], error) ? std::string()
                                                                         : tool_input::refusal(argv[2], kMostSoundBytes);
        !refusal.empty())
        return tool.fail(refusal);
    std::string failure;
    const SoundSource source = game ? gameSource(argv[2], argv[3], archive) : fileSource(argv[2], tool, failure);
    if (source.name.empty()) return tool.fail(failure);
    if (game) {
        if (const std::string refusal = archiveRefusal("raw", std::string(argv[2]) + "/raw"); !refusal.empty()) {
            g_archiveManager = nullptr;
            return tool.fail(refusal);
        }
    }
    const int used = game ? 4 : 3;
    const int status = command == "info" ? (argc == used ? info(source, tool) : usage())
                                         : render(source, argc - used, argv + used, tool);
    g_archiveManager = nullptr;
    return tool.finish(status);
}
