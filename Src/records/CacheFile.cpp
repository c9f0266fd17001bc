/*
 * Reads and writes the online tables' cache file as a 4-byte header holding a CRC-32 of the body,
 * followed by the body. The copies are handled through readRecordFile and writeRecordFile. The
 * reader accepts an older, shorter body as well as the current one, while the writer always writes
 * the current form. The same copy reader, with null tables, serves as the writer's check.
 */
#include "records/CacheFile.h"

#include <string_view>
#include <vector>

#include "platform/File.h"
#include "records/OnlineTables.h"
#include "records/RecordFileWriter.h"
#include "services/Crc32.h"
#include "services/DebugInfo.h"
#include "services/LittleEndianWords.h"

namespace {
// The header is just the little-endian CRC-32 of the body.
constexpr std::size_t kHeaderSize = 4;
}

namespace {
// Reads one copy; the tables (none: only checked) are filled from a whole one.
RecordRead readCacheFileCopy(std::string_view windowsPath, OnlineTables* tables) {
    File file = File::openExisting(windowsPath);
    if (!file) return RecordRead::Missing;

    // A file longer than the older form is read as the long form; one whose
    // length fits neither form fails like a checksum mismatch.
    std::int64_t fileSize = file.size();
    // For example, a file of exactly kHeaderSize + kOlderCacheBodySize bytes is read as the older
    // form; one byte more switches to the long form.
    bool longForm = fileSize > static_cast<std::int64_t>(kHeaderSize + OnlineTables::kOlderCacheBodySize);
    std::size_t bodySize = longForm ? OnlineTables::kCacheBodySize : OnlineTables::kOlderCacheBodySize;

    std::uint8_t header[kHeaderSize] = {};
    std::vector<std::uint8_t> body(bodySize);
    bool complete = file.readAt(0, header, kHeaderSize) == kHeaderSize &&
                    file.readAt(kHeaderSize, body.data(), body.size()) == body.size();
    file.close();
    // A short read or a CRC mismatch both count as Damaged.
    if (!complete || crc32(body.data(), body.size()) != loadWordLE(header)) return RecordRead::Damaged;
    // The older form loads a smaller fixed number of tables.
    if (tables) tables->loadCache(body.data(), longForm ? OnlineTables::kRankingTables : 9);
    return RecordRead::Whole;
}
}  // namespace

int readCacheFile(OnlineTables& tables) {
    RecordRead result = readRecordFile(kCacheFilePath, "キャッシュデータのチェックサムが一致しません",
                                       [&tables](std::string_view path) { return readCacheFileCopy(path, &tables); });
    // Returns 0 only when a copy was read whole, and 1 otherwise.
    return result == RecordRead::Whole ? 0 : 1;
}

int writeCacheFile(const OnlineTables& tables) {
    std::vector<std::uint8_t> bytes(kHeaderSize + OnlineTables::kCacheBodySize);
    std::uint8_t* body = bytes.data() + kHeaderSize;
    tables.storeCache(body);
    // The CRC is stored after the body has been filled, so it covers exactly the bytes written.
    storeWordLE(bytes.data(), crc32(body, OnlineTables::kCacheBodySize));
    return writeRecordFile(kCacheFilePath, bytes.data(), bytes.size(), "キャッシュデータの保存に失敗しました",
                           [](std::string_view path) { return readCacheFileCopy(path, nullptr); });
}
