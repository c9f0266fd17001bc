#include "services/ArchiveBuilder.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "services/ArchiveIndex.h"
#include "services/ArchiveNames.h"
#include "services/ArchiveScrambler.h"
#include "services/ArchiveSwitch.h"
#include "services/CHC_Mem_ii.h"
#include "services/DebugInfo.h"
#include "services/HuffmanEncoder.h"
#include "services/RunLengthCodec.h"

namespace archive_builder {
namespace {
constexpr std::string_view kSource = "ArchiveManager";

// The stored form of one file; nothing when it would not fit the buffers the
// engine reads it with.
std::optional<std::vector<std::uint8_t>> storedForm(const std::vector<std::uint8_t>& file, ArchiveForm form) {
    if (file.size() > 0xFFFFFFFFu) return std::nullopt;
    std::uint32_t size = static_cast<std::uint32_t>(file.size());
    std::vector<std::uint8_t> stored;
    switch (form) {
        case ArchiveForm::Unchanged:
        case ArchiveForm::Scrambled:
            stored = file;
            if (form == ArchiveForm::Scrambled) archive_scrambler::scramble(stored.data(), stored.size());
            break;
        case ArchiveForm::RunLength: {
            // Expansion writes into an output buffer of the read buffer's size.
            if (size > kReadBufferSize) return std::nullopt;
            stored.resize(static_cast<std::size_t>(run_length::worstCodedSize(size)));
            std::int64_t coded = run_length::encode(file.data(), size, stored.data(),
                                                    static_cast<std::uint32_t>(stored.size()));
            if (coded < 0) return std::nullopt;
            stored.resize(static_cast<std::size_t>(coded));
            break;
        }
        case ArchiveForm::HuffmanScrambled:
            if (size > CHC_Mem_ii::kOutputCapacity) return std::nullopt;
            stored = huffman_encoder::encode(file.data(), size);
            archive_scrambler::scramble(stored.data(), stored.size());
            break;
    }
    if (stored.size() >= kReadBufferSize) return std::nullopt;
    return stored;
}

// The system's words for `error` (of an open that creates or of a read),
// or `otherwise` when the failing call left none.
std::string reasonOf(int error, bool creating, const char* otherwise) {
    return error != 0 ? File::whyRefused(error, creating) : otherwise;
}

// A stopped build: the failure line and E_FAIL (from `line`), then the file
// and the reason, logged and kept for the caller.
HRESULT stop(int line, const std::string& path, bool writing, std::string reason, BuildFault* fault) {
    const std::string logPath = text::cp932ToUtf8(path);
    logFailure(kSource, line, E_FAIL, logPath);
    logLine(logPath + (writing ? " の書き込みに失敗しました（" : " を読めません（") + reason + "）");
    if (fault) *fault = BuildFault{path, writing, std::move(reason)};
    return E_FAIL;
}

// The two temporary files of a build (archive_switch::pendingPath names
// them as FileReplacement makes them), locked while they are written and
// switched in; removed unless the switch took them (its marker then stands
// for them until the pair is in place).
class PendingArchive {
public:
    explicit PendingArchive(std::string_view folder)
        : folder_(folder), indexPath_(archive_index::indexPath(folder)), dataPath_(archive_index::dataPath(folder)) {}

    bool open() {
        // The data file is made only once the index file is: the first
        // that cannot be made is the one named.
        index_.emplace(indexPath_);
        if (!*index_) return false;
        data_.emplace(dataPath_);
        return static_cast<bool>(*data_);
    }
    // The file open() could not make the temporary file of, and why.
    const std::string& failedPath() const { return data_ ? dataPath_ : indexPath_; }
    const std::string& failure() const { return data_ ? data_->failure() : index_->failure(); }
    std::string pendingIndexPath() const { return archive_switch::pendingPath(indexPath_); }
    std::string pendingDataPath() const { return archive_switch::pendingPath(dataPath_); }
    File& index() { return index_->file(); }
    File& data() { return data_->file(); }

    bool commit() {
        const bool switched = index().sync() && data().sync() && archive_switch::commit(folder_);
        if (switched || File::exists(archive_switch::markerPath(folder_))) {
            index_->keep();
            data_->keep();
        }
        return switched;
    }

    const std::string& indexPath() const { return indexPath_; }
    const std::string& dataPath() const { return dataPath_; }

private:
    std::string folder_;
    std::string indexPath_;
    std::string dataPath_;
    std::optional<FileReplacement> index_;
    std::optional<FileReplacement> data_;
};
}  // namespace

std::uint64_t largestFile(ArchiveForm form) {
    switch (form) {
        case ArchiveForm::RunLength: return kReadBufferSize;  // expands into a buffer of that size
        case ArchiveForm::HuffmanScrambled: return CHC_Mem_ii::kOutputCapacity;
        case ArchiveForm::Unchanged:
        case ArchiveForm::Scrambled: break;
    }
    return kReadBufferSize - 1;  // stored as it is; a read of the buffer's size fails
}

bool isLeftOut(const std::string& name, ArchiveForm form) {
    // The build's own outputs, finished or in progress, are never stored.
    if (name == "idx.dat" || name == "arc.dat" || name == "idx.dat.tmp" || name == "arc.dat.tmp" ||
        name == "arc.switch" || name == "arc.switch.tmp")
        return true;
    return form == ArchiveForm::RunLength && name == "Thumbs.db";
}

ArchiveForm formForFolder(std::string_view folderName) {
    if (text::equalsIgnoreAsciiCase(folderName, "texture")) return ArchiveForm::RunLength;
    if (text::equalsIgnoreAsciiCase(folderName, "script")) return ArchiveForm::HuffmanScrambled;
    return ArchiveForm::Unchanged;
}

HRESULT build(std::string_view folder, ArchiveForm form, BuildFault* fault) {
    std::string pattern = std::string(folder) + "\\*.*";
    if (!Path::isFolder(folder)) return stop(__LINE__, pattern, false, "no such folder", fault);
    // Names that cannot be stored as they are say why; the build then stores
    // what it can, as it always has (a name cp932 lacks fails below).
    for (const ArchiveNameIssue& issue : checkNames(folder, form)) logLine(logText(folder, issue));
    // listFiles gives the regular files in byte-wise name order.
    std::vector<std::string> names = Path::listFiles(folder);

    // A switch an earlier build left half done is finished before the
    // temporary files it stands for are written again; one that has to wait
    // (its marker still stands beside a pair that reads) keeps them. A
    // damaged pair is said so and then replaced by this build.
    const archive_switch::Outcome outcome = archive_switch::finishPending(folder);
    if (!outcome.readable()) logLine(outcome.damage);
    const bool switchWaits = outcome.readable() && File::exists(archive_switch::markerPath(folder));
    PendingArchive archive(folder);
    if (switchWaits)
        return stop(__LINE__, archive.dataPath(), true, "the switch of an earlier build is not finished yet", fault);
    if (!archive.open()) return stop(__LINE__, archive.failedPath(), true, archive.failure(), fault);
    std::uint64_t offset = 0;
    for (const std::string& name : names) {
        if (isLeftOut(name, form)) continue;
        std::string path = std::string(folder) + "\\" + name;
        // Offsets are 32-bit; a file too large to store is refused unread.
        const std::uint64_t most = std::min<std::uint64_t>(largestFile(form), 0xFFFFFFFFu - offset);
        errno = 0;
        std::optional<std::vector<std::uint8_t>> file = File::readAll(path, most);
        if (!file) {
            const int error = errno;
            const std::int64_t size = File::sizeOf(path);
            return stop(__LINE__, path, false,
                        size >= 0 && static_cast<std::uint64_t>(size) > most
                            ? std::to_string(size) + " bytes, more than the " + std::to_string(most) +
                                  " bytes the archive can still store"
                            : reasonOf(error, false, "the read stopped short"),
                        fault);
        }
        std::optional<std::vector<std::uint8_t>> stored = storedForm(*file, form);
        if (!stored || offset + stored->size() > 0xFFFFFFFFu)
            return stop(__LINE__, path, false, "its stored form does not fit the archive", fault);
        ArchiveEntry entry{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(stored->size())};
        archive_index::RecordBytes record = archive_index::encodeRecord(name, entry);
        errno = 0;
        if (archive.data().write(stored->data(), stored->size()) != stored->size()) {
            const int error = errno;
            return stop(__LINE__, archive.pendingDataPath(), true, reasonOf(error, true, "the write stopped short"),
                        fault);
        }
        if (archive.index().write(record.data(), record.size()) != record.size()) {
            const int error = errno;
            return stop(__LINE__, archive.pendingIndexPath(), true, reasonOf(error, true, "the write stopped short"),
                        fault);
        }
        offset += stored->size();
    }
    errno = 0;
    if (!archive.commit()) {
        const int error = errno;
        return stop(__LINE__, archive.indexPath(), true,
                    reasonOf(error, true, "the new archive could not be put in place"), fault);
    }
    return S_OK;
}

}  // namespace archive_builder

