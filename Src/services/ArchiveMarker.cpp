/*
 * Computes size and CRC-32 stamps of a folder's pair files, and encodes and reads the 20-byte
 * marker that names them. stampOf supplies encode when a switch is recorded, and read together
 * with hasStamp later checks whether the files on disk are the ones named.
 */
#include "services/ArchiveMarker.h"

#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "services/Crc32.h"
#include "services/LittleEndianWords.h"

namespace archive_marker {
namespace {
// The CRC-32 of the rest of an open file, read in pieces; nothing when it
// does not hold `size` bytes.
std::optional<std::uint32_t> crcOf(File& file, std::int64_t size) {
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint32_t state = crc32InitialState();
    std::int64_t total = 0;
    // Reads from the current position until read returns 0; a file whose length no longer matches
    // the size taken earlier fails the total check.
    while (std::size_t got = file.read(buffer.data(), buffer.size())) {
        state = crc32Update(state, buffer.data(), buffer.data() + got);
        total += static_cast<std::int64_t>(got);
    }
    if (total != size) return std::nullopt;
    // The running state is inverted at the end, which gives the usual CRC-32 value.
    return ~state;
}
}  // namespace

std::optional<FileStamp> stampOf(const std::string& path) {
    File file = File::openExisting(path);
    if (!file) return std::nullopt;
    const std::int64_t size = file.size();
    // The size must fit the marker's 32-bit field.
    if (size < 0 || size > 0xFFFFFFFFll) return std::nullopt;
    const std::optional<std::uint32_t> crc = crcOf(file, size);
    if (!crc) return std::nullopt;
    return FileStamp{static_cast<std::uint32_t>(size), *crc};
}

bool hasStamp(const std::string& path, const FileStamp& named) {
    File file = File::openExisting(path);
    if (!file || file.size() != static_cast<std::int64_t>(named.size)) return false;
    return crcOf(file, named.size) == named.crc;
}

MarkerBytes encode(const PairStamp& pair) {
    MarkerBytes bytes{};
    storeWordLE(&bytes[0], pair.data.size);
    storeWordLE(&bytes[4], pair.data.crc);
    storeWordLE(&bytes[8], pair.index.size);
    storeWordLE(&bytes[12], pair.index.crc);
    storeWordLE(&bytes[16], crc32(bytes.data(), 16));
    return bytes;
}

Marker read(const std::string& path) {
    Marker marker;
    if (!File::exists(path)) return marker;
    marker.present = true;
    // One byte more than a marker is requested, so a longer file reads as 21 bytes and, like an
    // empty or short one, names no pair.
    std::optional<std::vector<std::uint8_t>> bytes = File::readHead(path, kMarkerSize + 1);
    if (!bytes) return marker;
    marker.bytes.assign(bytes->begin(), bytes->end());
    const std::uint8_t* b = bytes->data();
    if (bytes->size() == kMarkerSize && crc32(b, 16) == loadWordLE(b + 16))
        marker.pair = PairStamp{{loadWordLE(b), loadWordLE(b + 4)}, {loadWordLE(b + 8), loadWordLE(b + 12)}};
    return marker;
}

}  // namespace archive_marker
