// The archive's index file "idx.dat": no header and no count, a sequence of
// 40-byte records up to the end of the file. A record holds the entry's name
// (scrambled, NUL-terminated, at most 31 bytes in a 32-byte field), then the
// offset and the size of its data in "arc.dat" as little-endian words, each
// combined with its mask.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where an entry's stored data lies in "arc.dat".
struct ArchiveEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct ArchiveIndexRecord {
    std::string name;
    ArchiveEntry entry;
};

namespace archive_index {

inline constexpr std::size_t kRecordSize = 40;
// An index larger than this (over 400,000 entries) is refused unread.
inline constexpr std::size_t kMaxIndexBytes = 16u << 20;
inline constexpr std::size_t kNameFieldSize = 32;
inline constexpr std::size_t kMaxNameLength = 31;

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// The folder's two archive paths: the folder name followed by "\\idx.dat" or "\\arc.dat".
std::string indexPath(std::string_view folder);
std::string dataPath(std::string_view folder);

// A record as written: the name cut to 31 bytes in a zero-filled field.
RecordBytes encodeRecord(std::string_view name, ArchiveEntry entry);
// The record read back; nothing when the name field holds no NUL (a damaged
// record: taking 32 bytes as the name would read past the field).
std::optional<ArchiveIndexRecord> decodeRecord(const std::uint8_t* record);

// What a read of an index file left out: records whose name field holds no
// NUL, and the bytes of a partial record at the end.
struct IndexDamage {
    std::size_t damagedRecords = 0;
    std::size_t trailingBytes = 0;
    bool any() const { return damagedRecords > 0 || trailingBytes > 0; }
};

// Every whole, undamaged record of the folder's index file, in file order. A missing
// file gives nothing (logged); a damaged record is logged and skipped; a
// partial record at the end is logged and ignored. A switch of the pair left
// half done is finished first; an archive that cannot be made whole ends the
// program with the line that says so. `damage`, when given, counts what was
// left out (for the tools, which refuse such an index).
std::optional<std::vector<ArchiveIndexRecord>> readIndexFile(std::string_view folder, IndexDamage* damage = nullptr);

// Why the folder's pair in place does not read as one, empty when it does:
// both files are there, every entry of the index lies inside the data file,
// and the entries fill it back to back as a build stores them. Read as they
// stand, with no switch finished first.
std::string pairFault(std::string_view folder);

// The line for an entry that cannot be read: "<name> が見つかりません", after
// the folder's pair fault when there is one (the entry's absence then only
// follows from it).
std::string missingEntryLine(std::string_view folder, std::string_view name);

}  // namespace archive_index
