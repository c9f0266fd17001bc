#include "services/ArchiveSwitch.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/File.h"
#include "platform/Text.h"
#include "services/ArchiveIndex.h"
#include "services/ArchiveMarker.h"
#include "services/DebugInfo.h"

namespace archive_switch {
namespace {
using archive_marker::Marker;

// Builds and readers of one folder take turns: a reader that finished a
// switch while a build renamed the same files would find them half moved.
std::mutex& switchLock() {
    static std::mutex lock;
    return lock;
}

// What the disk held when a folder's switch was settled with its marker left
// in place (a folder that cannot be written): the marker's bytes and the
// sizes of the four files. The same disk settles the same way, so each
// lookup in the folder does not check the pair and log it again.
std::map<std::string, std::string>& settledFolders() {
    static std::map<std::string, std::string> settled;
    return settled;
}

std::string diskSnapshot(std::string_view folder, const Marker& marker) {
    std::string snapshot = marker.bytes;
    for (const std::string& path : {archive_index::dataPath(folder), archive_index::indexPath(folder)})
        for (const std::string& file : {path, pendingPath(path)}) snapshot += "|" + std::to_string(File::sizeOf(file));
    return snapshot;
}

std::string logName(const std::string& path) { return text::cp932ToUtf8(path); }

// One file of the pair, in place and under its temporary name, and which of
// them is the marker's.
struct Half {
    explicit Half(std::string inPlace)
        : path(std::move(inPlace)), pending(pendingPath(path)), pendingThere(File::exists(pending)) {}
    std::string path;
    std::string pending;
    bool pendingThere;
    bool placeIsNew = false;
    bool pendingIsNew = false;

    std::string moveFailure() const { return logName(pending) + " を " + logName(path) + " に移せません"; }
};

// One run of finishPending on a folder whose marker is present.
class PendingSwitch {
public:
    PendingSwitch(std::string_view folder, Marker marker)
        : folder_(folder),
          folderName_(logName(folder_)),
          markerPath_(markerPath(folder)),
          marker_(std::move(marker)),
          data_(archive_index::dataPath(folder)),
          index_(archive_index::indexPath(folder)) {}

    Outcome run() {
        if (!marker_.pair) {
            // The order alone: the data is renamed before the index.
            data_.placeIsNew = !data_.pendingThere;
            index_.placeIsNew = !index_.pendingThere && !data_.pendingThere;
            index_.pendingIsNew = index_.pendingThere && data_.placeIsNew;
            return settle(logName(markerPath_) + " の内容が壊れています");
        }
        data_.pendingIsNew = data_.pendingThere && archive_marker::hasStamp(data_.pending, marker_.pair->data);
        index_.pendingIsNew = index_.pendingThere && archive_marker::hasStamp(index_.pending, marker_.pair->index);
        std::string refusal = mismatchOf(data_, marker_.pair->data);
        if (refusal.empty()) refusal = mismatchOf(index_, marker_.pair->index);
        if (refusal.empty()) return finish();
        stampInPlace();
        return settle(refusal);
    }

private:
    // Why a half cannot be switched in, empty when it can: its temporary file
    // when there is one, else the file in place, is not the marker's.
    static std::string mismatchOf(const Half& half, const archive_marker::FileStamp& named) {
        if (half.pendingThere)
            return half.pendingIsNew ? std::string() : logName(half.pending) + " が入れ替えの記録と一致しません";
        return archive_marker::hasStamp(half.path, named) ? std::string() : logName(half.pending) + " がありません";
    }

    void stampInPlace() {
        data_.placeIsNew = archive_marker::hasStamp(data_.path, marker_.pair->data);
        index_.placeIsNew = archive_marker::hasStamp(index_.path, marker_.pair->index);
    }

    // Every file of the marker's pair is on the disk: the renames, data first.
    Outcome finish() {
        for (Half* half : {&data_, &index_}) {
            if (!half->pendingThere || File::rename(half->pending, half->path)) continue;
            // Nothing after a failed rename is moved: settle on what stands.
            stampInPlace();
            if (data_.placeIsNew && index_.placeIsNew) return completed();
            if (data_.placeIsNew || index_.placeIsNew) return damaged(mixed(half->moveFailure()));
            if (std::string fault = archive_index::pairFault(folder_); !fault.empty()) return damaged(fault);
            // The marker stays: the switch is finished once the folder can be written.
            logLine(folderName_ + " のアーカイブの入れ替えを完了できないため、元のアーカイブを使います（" +
                    half->moveFailure() + "）");
            return {};
        }
        return completed();
    }

    // The switch cannot be finished as a whole: the pair in place is read
    // when it is whole, after the missing half of a mixed pair is moved in.
    Outcome settle(const std::string& refusal) {
        if (data_.placeIsNew != index_.placeIsNew) {
            Half& missing = data_.placeIsNew ? index_ : data_;
            if (!missing.pendingIsNew)
                return damaged(mixed(missing.pendingThere ? logName(missing.pending) + " が入れ替えの記録と一致しません"
                                                          : logName(missing.pending) + " がありません"));
            if (!File::rename(missing.pending, missing.path)) return damaged(mixed(missing.moveFailure()));
            return completed();
        }
        // Without a stamp, both files in place means both renames were made.
        if (data_.placeIsNew && !marker_.pair) return completed();
        if (std::string fault = archive_index::pairFault(folder_); !fault.empty()) return damaged(fault);
        // Both files in place may be the marker's already (its renames were
        // made; a stray temporary file is what does not match): the line says
        // which pair is read.
        if (data_.placeIsNew && index_.placeIsNew) {
            logLine(folderName_ + " のアーカイブは入れ替えの記録が示す組に既になっているため、その組を使います（" +
                    refusal + "）");
        } else {
            logLine(folderName_ + " のアーカイブの入れ替えを中止し、元のアーカイブを使います（" + refusal + "）");
        }
        removeMarker();
        return {};
    }

    Outcome completed() {
        if (std::string fault = archive_index::pairFault(folder_); !fault.empty()) return damaged(fault);
        logLine(folderName_ + " のアーカイブの入れ替えを完了しました");
        removeMarker();
        return {};
    }

    // The marker's file of one half in place beside the other half's file
    // from before the switch.
    std::string mixed(const std::string& why) const {
        const Half& present = data_.placeIsNew ? data_ : index_;
        const Half& missing = data_.placeIsNew ? index_ : data_;
        return logName(present.path) + " は入れ替え後、" + logName(missing.path) + " は入れ替え前のもので、" + why;
    }

    Outcome damaged(const std::string& reason) const {
        return {folderName_ + " のアーカイブが壊れています（" + reason + "）"};
    }

    // A marker left behind is not fatal: the pair in place reads as one.
    void removeMarker() const {
        if (!File::remove(markerPath_)) logLine(logName(markerPath_) + " を削除できません");
    }

    std::string folder_;
    std::string folderName_;
    std::string markerPath_;
    Marker marker_;
    Half data_;
    Half index_;
};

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
    std::lock_guard<std::mutex> lock(switchLock());
    settledFolders().erase(std::string(folder));
    std::optional<archive_marker::FileStamp> data = archive_marker::stampOf(pendingPath(archive_index::dataPath(folder)));
    std::optional<archive_marker::FileStamp> index =
        archive_marker::stampOf(pendingPath(archive_index::indexPath(folder)));
    if (!data || !index) return false;
    // The marker goes to the disk before the first rename: from then on the
    // temporary pair is the archive, whatever happens next.
    // It is replaced whole, so no marker cut short stands for the pair.
    const archive_marker::MarkerBytes bytes = archive_marker::encode({*data, *index});
    return File::writeReplacing(markerPath(folder), bytes.data(), bytes.size()) && switchIn(folder);
}

Outcome finishPending(std::string_view folder) {
    std::lock_guard<std::mutex> lock(switchLock());
    const std::string key(folder);
    Marker marker = archive_marker::read(markerPath(folder));
    if (!marker.present) {
        settledFolders().erase(key);
        return {};
    }
    auto settled = settledFolders().find(key);
    if (settled != settledFolders().end() && settled->second == diskSnapshot(folder, marker)) return {};
    const Outcome outcome = PendingSwitch(folder, std::move(marker)).run();
    // Remembered only while a marker stands beside a pair that reads.
    const Marker left = archive_marker::read(markerPath(folder));
    if (outcome.readable() && left.present)
        settledFolders()[key] = diskSnapshot(folder, left);
    else
        settledFolders().erase(key);
    return outcome;
}

}  // namespace archive_switch
