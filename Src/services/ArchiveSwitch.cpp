#include "services/ArchiveSwitch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/Text.h"
#include "services/ArchiveIndex.h"
#include "services/Crc32.h"
#include "services/DebugInfo.h"
#include "services/LittleEndianWords.h"

namespace archive_switch {
namespace {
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

using MarkerBytes = std::array<std::uint8_t, kMarkerSize>;

// The size and CRC-32 of a file, read in pieces (a data file may be large);
// nothing when it is missing, unreadable or beyond the marker's 32-bit size.
std::optional<FileStamp> stampOf(const std::string& path) {
    File file = File::openExisting(path);
    if (!file) return std::nullopt;
    const std::int64_t size = file.size();
    if (size < 0 || size > 0xFFFFFFFFll) return std::nullopt;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint32_t state = crc32InitialState();
    std::int64_t total = 0;
    while (std::size_t got = file.read(buffer.data(), buffer.size())) {
        state = crc32Update(state, buffer.data(), buffer.data() + got);
        total += static_cast<std::int64_t>(got);
    }
    if (total != size) return std::nullopt;
    return FileStamp{static_cast<std::uint32_t>(size), ~state};
}

MarkerBytes encodeMarker(const PairStamp& pair) {
    MarkerBytes bytes{};
    storeWordLE(&bytes[0], pair.data.size);
    storeWordLE(&bytes[4], pair.data.crc);
    storeWordLE(&bytes[8], pair.index.size);
    storeWordLE(&bytes[12], pair.index.crc);
    storeWordLE(&bytes[16], crc32(bytes.data(), 16));
    return bytes;
}

// The pair a marker names; nothing when it is not a whole marker (cut short
// while it was written, or not one of ours).
std::optional<PairStamp> readMarker(std::string_view folder) {
    std::optional<std::vector<std::uint8_t>> bytes = File::readAll(markerPath(folder), kMarkerSize);
    if (!bytes || bytes->size() != kMarkerSize || crc32(bytes->data(), 16) != loadWordLE(&(*bytes)[16]))
        return std::nullopt;
    const std::uint8_t* b = bytes->data();
    return PairStamp{{loadWordLE(b), loadWordLE(b + 4)}, {loadWordLE(b + 8), loadWordLE(b + 12)}};
}

// Why one file of the pair is not the one the marker names, empty when it
// is: under its temporary name when that is there, else already in place.
std::string mismatchOf(const std::string& path, const FileStamp& named) {
    const std::string pending = pendingPath(path);
    if (File::exists(pending)) {
        return stampOf(pending) == named ? std::string()
                                         : text::cp932ToUtf8(pending) + " が入れ替えの記録と一致しません";
    }
    return stampOf(path) == named ? std::string() : text::cp932ToUtf8(pending) + " がありません";
}

// Why the switch the marker stands for cannot be finished, empty when it can.
std::string refusalOf(std::string_view folder) {
    std::optional<PairStamp> pair = readMarker(folder);
    if (!pair) return text::cp932ToUtf8(markerPath(folder)) + " の内容が壊れています";
    std::string reason = mismatchOf(archive_index::dataPath(folder), pair->data);
    return reason.empty() ? mismatchOf(archive_index::indexPath(folder), pair->index) : reason;
}

// Moves a pair file's temporary file over it when one is there.
bool movePending(const std::string& path) {
    const std::string pending = pendingPath(path);
    return !File::exists(pending) || File::rename(pending, path);
}

// The renames and the marker's removal, data first.
bool switchIn(std::string_view folder) {
    return movePending(archive_index::dataPath(folder)) && movePending(archive_index::indexPath(folder)) &&
           File::remove(markerPath(folder));
}
}  // namespace

std::string markerPath(std::string_view folder) { return std::string(folder) + "\\arc.switch"; }

std::string pendingPath(const std::string& path) { return path + ".tmp"; }

bool commit(std::string_view folder) {
    std::optional<FileStamp> data = stampOf(pendingPath(archive_index::dataPath(folder)));
    std::optional<FileStamp> index = stampOf(pendingPath(archive_index::indexPath(folder)));
    if (!data || !index) return false;
    // The marker goes to the disk before the first rename: from then on the
    // temporary pair is the archive, whatever happens next.
    const MarkerBytes bytes = encodeMarker({*data, *index});
    File marker = File::createAlways(markerPath(folder));
    if (!marker || marker.write(bytes.data(), bytes.size()) != bytes.size() || !marker.sync()) {
        marker.close();
        File::remove(markerPath(folder));
        return false;
    }
    marker.close();
    return switchIn(folder);
}

bool finishPending(std::string_view folder) {
    if (!File::exists(markerPath(folder))) return true;
    const std::string folderName = text::cp932ToUtf8(std::string(folder));
    const std::string refusal = refusalOf(folder);
    if (!refusal.empty()) {
        // The files are not the pair the marker was written for: switching
        // them in could only break the pair in place, so it stays.
        logLine(folderName + " のアーカイブの入れ替えを中止し、元のアーカイブを使います（" + refusal + "）");
        File::remove(markerPath(folder));
        return true;
    }
    if (switchIn(folder)) {
        logLine(folderName + " のアーカイブの入れ替えを完了しました");
        return true;
    }
    logLine(folderName + " のアーカイブの入れ替えを完了できません");
    return false;
}

}  // namespace archive_switch
