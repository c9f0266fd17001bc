// The marker "arc.switch" of a folder's archive switch names the pair it
// switches in:
//
// | offset | size | content                                       |
// |--------|------|-----------------------------------------------|
// | 0      | 4    | size of the data file                         |
// | 4      | 4    | CRC-32 of the data file                       |
// | 8      | 4    | size of the index file                        |
// | 12     | 4    | CRC-32 of the index file                      |
// | 16     | 4    | CRC-32 of bytes 0 to 15                       |
//
// all little-endian. Earlier builds wrote an empty marker, which names no
// pair; so does a marker cut short or not one of ours.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace archive_marker {

inline constexpr std::size_t kMarkerSize = 20;
using MarkerBytes = std::array<std::uint8_t, kMarkerSize>;

// What the marker says of one file of the pair.
struct FileStamp {
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const FileStamp&) const = default;
};

struct PairStamp {
    FileStamp data;
    FileStamp index;
};

// The size and CRC-32 of a file, read in pieces (a data file may be large);
// nothing when it is missing, unreadable or beyond the marker's 32-bit size.
std::optional<FileStamp> stampOf(const std::string& path);
// Whether the file is the one the stamp names. The sizes are compared first,
// so a file of another size is never read.
bool hasStamp(const std::string& path, const FileStamp& named);

MarkerBytes encode(const PairStamp& pair);

// The marker file as found on the disk.
struct Marker {
    bool present = false;
    // The pair it names; nothing for a marker that names none.
    std::optional<PairStamp> pair;
    // The bytes read (at most one more than a whole marker).
    std::string bytes;
};
Marker read(const std::string& path);

}  // namespace archive_marker
