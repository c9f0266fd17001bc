#include "services/ArchiveIndex.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/File.h"
#include "platform/HResult.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "services/ArchiveScrambler.h"
#include "services/ArchiveSwitch.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "services/LittleEndianWords.h"

namespace archive_index {
namespace {
// Archive failures are all reported under the archive reader's source path.
constexpr std::string_view kSource = "ArchiveManager";
}  // namespace

std::string indexPath(std::string_view folder) { return std::string(folder) + "\\idx.dat"; }

std::string dataPath(std::string_view folder) { return std::string(folder) + "\\arc.dat"; }

RecordBytes encodeRecord(std::string_view name, ArchiveEntry entry) {
    RecordBytes record{};
    std::size_t length = name.size() < kMaxNameLength ? name.size() : kMaxNameLength;
    std::memcpy(record.data(), name.data(), length);
    archive_scrambler::scramble(record.data(), kNameFieldSize);
    storeWordLE(record.data() + 32, entry.offset ^ archive_scrambler::kOffsetMask);
    storeWordLE(record.data() + 36, entry.size ^ archive_scrambler::kSizeMask);
    return record;
}

std::optional<ArchiveIndexRecord> decodeRecord(const std::uint8_t* record) {
    std::uint8_t field[kNameFieldSize];
    std::memcpy(field, record, kNameFieldSize);
    archive_scrambler::scramble(field, kNameFieldSize);
    const void* nul = std::memchr(field, 0, kNameFieldSize);
    if (!nul) return std::nullopt;
    ArchiveIndexRecord result;
    result.name.assign(reinterpret_cast<const char*>(field),
                       static_cast<const std::uint8_t*>(nul) - field);
    result.entry.offset = loadWordLE(record + 32) ^ archive_scrambler::kOffsetMask;
    result.entry.size = loadWordLE(record + 36) ^ archive_scrambler::kSizeMask;
    return result;
}

std::optional<std::vector<ArchiveIndexRecord>> readIndexFile(std::string_view folder, IndexDamage* damage) {
    std::string path = indexPath(folder);
    // The log is UTF-8; folder names are cp932 like every file name.
    std::string logPath = text::cp932ToUtf8(path);
    // A pair switch left half done is finished first: the index read is
    // then the one of the data beside it. A pair that cannot be made whole
    // would read one build's entries from another's data.
    const archive_switch::Outcome outcome = archive_switch::finishPending(folder);
    if (!outcome.readable()) fatalExit(outcome.damage);
    std::optional<std::vector<std::uint8_t>> bytes = File::readAll(path, kMaxIndexBytes);
    if (!bytes) {
        logFailure(kSource, __LINE__, E_FAIL, logPath);
        return std::nullopt;
    }
    std::vector<ArchiveIndexRecord> records;
    records.reserve(bytes->size() / kRecordSize);
    std::size_t position = 0;
    for (; position + kRecordSize <= bytes->size(); position += kRecordSize) {
        if (std::optional<ArchiveIndexRecord> record = decodeRecord(bytes->data() + position)) {
            records.push_back(std::move(*record));
        } else {
            logFailure(kSource, __LINE__, E_FAIL, logPath);
            if (damage) ++damage->damagedRecords;
        }
    }
    if (position != bytes->size()) {
        logFailure(kSource, __LINE__, E_FAIL, logPath);
        if (damage) damage->trailingBytes = bytes->size() - position;
    }
    return records;
}

namespace {
// Why the file at `path` cannot be read as one: missing, or something else
// (a folder, a FIFO, a device) in its place.
std::string notAFile(const std::string& path) {
    const std::optional<std::filesystem::path> full = Path::resolve(path);
    std::error_code error;
    const std::filesystem::file_status status =
        full ? std::filesystem::symlink_status(*full, error) : std::filesystem::file_status();
    if (!full || !std::filesystem::exists(status)) return text::cp932ToUtf8(path) + " がありません";
    if (std::filesystem::is_directory(status)) return text::cp932ToUtf8(path) + " はフォルダーのため読めません";
    return text::cp932ToUtf8(path) + " は通常のファイルではないため開きません";
}
}  // namespace

std::string pairFault(std::string_view folder) {
    const std::string index = indexPath(folder), data = dataPath(folder);
    if (!File::exists(index)) return notAFile(index);
    const std::int64_t dataSize = File::sizeOf(data);
    if (dataSize < 0) return notAFile(data);
    std::optional<std::vector<std::uint8_t>> bytes = File::readAll(index, kMaxIndexBytes);
    if (!bytes) return text::cp932ToUtf8(index) + " を読めません";
    // A build stores the entries back to back from the data file's first
    // byte to its last; an index over another build's data seldom fits it
    // that way even where its entries lie inside.
    std::uint64_t end = 0;
    bool backToBack = true;
    for (std::size_t position = 0; position + kRecordSize <= bytes->size(); position += kRecordSize) {
        std::optional<ArchiveIndexRecord> record = decodeRecord(bytes->data() + position);
        if (!record) continue;  // the reader's to log and skip
        const std::uint64_t entryEnd = std::uint64_t{record->entry.offset} + record->entry.size;
        if (entryEnd > static_cast<std::uint64_t>(dataSize))
            return text::cp932ToUtf8(index) + " の " + text::cp932ToUtf8(record->name) + " が " +
                   text::cp932ToUtf8(data) + " の外を指しています";
        backToBack = backToBack && record->entry.offset == end;
        end = entryEnd;
    }
    if (!backToBack || end != static_cast<std::uint64_t>(dataSize))
        return text::cp932ToUtf8(index) + " の項目が " + text::cp932ToUtf8(data) + " の大きさ（" +
               std::to_string(dataSize) + " バイト）と合いません";
    return {};
}

std::string missingEntryLine(std::string_view folder, std::string_view name) {
    const std::string missing = text::cp932ToUtf8(name) + " が見つかりません";
    const std::string fault = pairFault(folder);
    return fault.empty() ? missing : fault + "（" + missing + "）";
}

}  // namespace archive_index
