#include "ToolArchive.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/Path.h"
#include "services/ArchiveIndex.h"
#include "ToolInput.h"

namespace {
// Why one of the pair's files cannot be read, as the tools' reader says it
// (the engine's own read logs no cause).
std::string unreadable(const std::string& windowsPath, const std::string& shown, std::uint64_t most) {
    const std::optional<std::filesystem::path> disk = Path::resolve(windowsPath);
    const std::string why = disk ? tool_input::refusal(disk->string(), most, shown) : std::string();
    return why.empty() ? "cannot read " + shown : why;
}
}  // namespace

std::string archiveRefusal(std::string_view folder, const std::string& shown) {
    const std::string index = archive_index::indexPath(folder);
    const std::string data = archive_index::dataPath(folder);
    const std::string shownIndex = shown + "/idx.dat";
    const std::string shownData = shown + "/arc.dat";
    archive_index::IndexDamage damage;
    const std::optional<std::vector<ArchiveIndexRecord>> records = archive_index::readIndexFile(folder, &damage);
    if (!records) return unreadable(index, shownIndex, archive_index::kMaxIndexBytes);
    const std::size_t total = records->size() + damage.damagedRecords;
    if (damage.any()) {
        std::string what;
        if (damage.damagedRecords > 0)
            what = std::to_string(damage.damagedRecords) + " of its " + std::to_string(total) +
                   " records are not index records (no NUL in the name field)";
        if (damage.trailingBytes > 0)
            what += (what.empty() ? "" : ", and ") + std::to_string(damage.trailingBytes) +
                    " bytes after the last whole record do not make one (records are " +
                    std::to_string(archive_index::kRecordSize) + " bytes)";
        return shownIndex + ": the archive's index is damaged: " + what;
    }
    if (records->empty()) return shownIndex + ": the archive's index holds no entry (the file is empty)";
    if (File::sizeOf(data) < 0) return unreadable(data, shownData, UINT64_MAX);
    // The engine's own test of a whole pair: every entry inside the data
    // file, the entries filling it back to back as a build stores them.
    const std::string fault = archive_index::pairFault(folder);
    if (!fault.empty()) return shown + ": the archive is damaged: " + fault;
    return "";
}
