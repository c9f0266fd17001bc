// The archive pair's switch from any disk -> finishing it as a start does.
// Afterwards the folder's pair reads as one whole pair, never one build's
// index beside another build's data, or the switch says that the archive is
// damaged, naming its files, and leaves the marker so that the next start
// says it again.
//
// Input: five choice bytes, for "idx.dat", "arc.dat", "idx.dat.tmp",
// "arc.dat.tmp" and the marker "arc.switch", then the bytes of every file
// chosen to hold fuzzed bytes, each as a one-byte length and that many bytes.
// A pair file holds (choice mod 7): nothing, the old or the new build's
// file, fuzzed bytes, the old or the new file cut short, or a folder in its
// place (which no rename can replace). The marker (choice mod 6): nothing,
// the new or the old pair's marker, the empty marker of earlier builds,
// fuzzed bytes, or a marker naming the temporary files as laid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "services/ArchiveBuilder.h"
#include "services/ArchiveIndex.h"
#include "services/ArchiveMarker.h"
#include "services/ArchiveSwitch.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

struct Pair {
    Bytes index, data;
};

std::optional<Bytes> fileBytes(const std::string& windowsPath) { return File::readAll(windowsPath, 1 << 20); }

// A pair as the builder writes it, from a folder of loose files.
Pair built(const char* folder, std::initializer_list<std::pair<const char*, const char*>> files) {
    for (const auto& [name, text] : files) {
        const std::string path = std::string(folder) + "\\" + name;
        fuzz::writeFile(path, reinterpret_cast<const std::uint8_t*>(text), std::char_traits<char>::length(text));
    }
    if (archive_builder::build(folder, ArchiveForm::Unchanged) != 0) std::abort();
    return {*fileBytes(archive_index::indexPath(folder)), *fileBytes(archive_index::dataPath(folder))};
}

Bytes markerOf(const archive_marker::PairStamp& stamp) {
    const archive_marker::MarkerBytes bytes = archive_marker::encode(stamp);
    return Bytes(bytes.begin(), bytes.end());
}

archive_marker::FileStamp stampOfBytes(const std::string& path) {
    return archive_marker::stampOf(path).value_or(archive_marker::FileStamp{});
}

// Reads the input front to back; past its end, zeros and empty byte runs.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    Bytes run() {
        std::size_t length = byte();
        if (length > size_ - at_) length = size_ - at_;
        Bytes bytes(data_ + at_, data_ + at_ + length);
        at_ += length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char* const kPairFiles[] = {"mesh\\idx.dat", "mesh\\arc.dat", "mesh\\idx.dat.tmp", "mesh\\arc.dat.tmp"};

// Lays one pair file; `isIndex` says which file of a pair it stands for.
void layPairFile(const char* path, std::uint8_t choice, bool isIndex, const Pair& oldPair, const Pair& newPair,
                 InputReader& input) {
    const std::filesystem::path onDisk = fuzz::gameFolder() / std::filesystem::path(std::string(path).replace(4, 1, "/"));
    const Bytes& oldFile = isIndex ? oldPair.index : oldPair.data;
    const Bytes& newFile = isIndex ? newPair.index : newPair.data;
    Bytes bytes;
    switch (choice % 7) {
        case 0: return;
        case 1: bytes = oldFile; break;
        case 2: bytes = newFile; break;
        case 3: bytes = input.run(); break;
        case 4: bytes.assign(oldFile.begin(), oldFile.begin() + oldFile.size() / 2); break;
        case 5: bytes.assign(newFile.begin(), newFile.begin() + newFile.size() / 2); break;
        case 6: std::filesystem::create_directory(onDisk); return;
    }
    fuzz::writeFile(path, bytes.data(), bytes.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto& folder = fuzz::gameFolderWith({"mesh", "old", "new"});
    static const Pair oldPair = built("old", {{"a.x", "old a"}});
    static const Pair newPair = built("new", {{"0.x", "new first entry"}, {"a.x", "new a, longer"}});
    static const Bytes newMarker = markerOf({stampOfBytes("new\\arc.dat"), stampOfBytes("new\\idx.dat")});
    static const Bytes oldMarker = markerOf({stampOfBytes("old\\arc.dat"), stampOfBytes("old\\idx.dat")});

    InputReader input(data, size);
    std::uint8_t choices[5];
    for (std::uint8_t& choice : choices) choice = input.byte();
    std::error_code ec;
    for (const char* name : {"idx.dat", "arc.dat", "idx.dat.tmp", "arc.dat.tmp", "arc.switch"})
        std::filesystem::remove_all(folder / "mesh" / name, ec);
    for (int i = 0; i < 4; ++i) layPairFile(kPairFiles[i], choices[i], i % 2 == 0, oldPair, newPair, input);
    const std::string marker = archive_switch::markerPath("mesh");
    std::optional<Bytes> markerBytes;
    switch (choices[4] % 6) {
        case 0: break;
        case 1: markerBytes = newMarker; break;
        case 2: markerBytes = oldMarker; break;
        case 3: markerBytes = Bytes(); break;
        case 4: markerBytes = input.run(); break;
        case 5:
            markerBytes = markerOf({stampOfBytes(kPairFiles[3]), stampOfBytes(kPairFiles[2])});
            break;
    }
    if (markerBytes) fuzz::writeFile(marker, markerBytes->data(), markerBytes->size());

    const archive_switch::Outcome outcome = archive_switch::finishPending("mesh");
    if (!outcome.readable()) {
        // Named, and said again by the next start.
        if (outcome.damage.find("mesh") == std::string::npos ||
            outcome.damage.find("壊れています") == std::string::npos || !File::exists(marker))
            std::abort();
        return 0;
    }
    // Without a marker there is no switch: the pair is read as it stands.
    if (!markerBytes) return 0;
    if (!archive_index::pairFault("mesh").empty()) std::abort();
    const std::optional<Bytes> index = fileBytes(kPairFiles[0]), stored = fileBytes(kPairFiles[1]);
    // Never one build's file beside the other build's.
    auto is = [](const std::optional<Bytes>& file, const Bytes& bytes) { return file && *file == bytes; };
    if ((is(index, oldPair.index) && is(stored, newPair.data)) || (is(index, newPair.index) && is(stored, oldPair.data)))
        std::abort();
    // Never half of the pair a whole marker names.
    if (markerBytes && (*markerBytes == newMarker || *markerBytes == oldMarker)) {
        const Pair& named = *markerBytes == newMarker ? newPair : oldPair;
        if (is(index, named.index) != is(stored, named.data)) std::abort();
    }
    // A second start finds the same whole pair.
    if (!archive_switch::finishPending("mesh").readable() || !archive_index::readIndexFile("mesh")) std::abort();
    return 0;
}
