/*
 * Finds archive entries by folder and name, reads their stored bytes from the data file into a
 * shared read buffer, and turns them into the form asked for before copying them out to the
 * caller. Lookups go through findEntry, which fills the entry map from the folder's index on a
 * miss. tryRead then holds lock_ for the whole read, so readBuffer_, outputBuffer_, decoder_ and
 * outputSize_ are touched only under it. The public reads wrap tryRead and end the program through
 * endForEntry when it gives nothing, and a successful build drops the folder's cached entries so
 * the next lookup reads the new index.
 */
#include "services/ArchiveManager.h"

#include <cerrno>
#include <string>

#include "platform/Text.h"
#include "services/ArchiveScrambler.h"
#include "services/DebugInfo.h"
#include "services/FatalExit.h"
#include "services/RunLengthCodec.h"

namespace {
// The source name passed to logFailure along with the line of each failure.
constexpr std::string_view kSource = "ArchiveManager";
}

ArchiveManager::ArchiveManager()
    : readBuffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)),
      outputBuffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

ArchiveManager::~ArchiveManager() = default;

HRESULT ArchiveManager::buildTextureArchive(std::string_view folder) {
    // Only a successful build clears the folder's cached entries; after a failed build the cached
    // entries stay in use.
    HRESULT result = archive_builder::build(folder, ArchiveForm::RunLength);
    if (SUCCEEDED(result)) forgetFolder(folder);
    return result;
}

HRESULT ArchiveManager::buildArchive(std::string_view folder, bool scramble) {
    HRESULT result = archive_builder::build(folder, scramble ? ArchiveForm::Scrambled : ArchiveForm::Unchanged);
    if (SUCCEEDED(result)) forgetFolder(folder);
    return result;
}

HRESULT ArchiveManager::loadIndex(std::string_view folder) {
    std::optional<std::vector<ArchiveIndexRecord>> records = archive_index::readIndexFile(folder);
    // A missing index also gives S_OK, since readIndexFile has already logged it.
    if (!records) return S_OK;
    std::lock_guard<std::mutex> lock(lock_);
    // This is plain assignment, so a later record of a name overwrites an earlier one here, while
    // findEntry's try_emplace keeps the first.
    for (const ArchiveIndexRecord& record : *records) entries_[entryKey(folder, record.name)] = record.entry;
    return S_OK;
}

std::uint32_t ArchiveManager::getEntrySize(std::string_view folder, std::string_view name) {
    std::optional<ArchiveEntry> entry = findEntry(folder, name);
    // endForEntry never returns, so the dereference below runs only for a found entry, and a size
    // of 0 is returned as it is.
    if (!entry) endForEntry(folder, name);
    return entry->size;
}

ArchiveBytes ArchiveManager::readRaw(std::string_view folder, std::string_view name) {
    return readOrEnd(folder, name, ArchiveForm::Unchanged);
}

ArchiveBytes ArchiveManager::readExpanded(std::string_view folder, std::string_view name, std::uint32_t) {
    return readOrEnd(folder, name, ArchiveForm::RunLength);
}

ArchiveBytes ArchiveManager::readDecoded(std::string_view folder, std::string_view name, std::uint32_t) {
    return readOrEnd(folder, name, ArchiveForm::HuffmanScrambled);
}

ArchiveBytes ArchiveManager::readOrEnd(std::string_view folder, std::string_view name, ArchiveForm form) {
    std::string fault;
    std::optional<ArchiveBytes> bytes = tryRead(folder, name, form, false, &fault);
    if (!bytes) endForEntry(folder, name, fault);
    // This is reached only when tryRead gave bytes, because endForEntry does not return.
    return std::move(*bytes);
}

File ArchiveManager::openStream(std::string_view folder, std::string_view name, std::uint32_t& offset,
                                std::uint32_t& size) {
    std::optional<ArchiveEntry> entry = findEntry(folder, name);
    // For a missing entry or one of size 0, offset and size keep whatever the caller passed in.
    if (!entry || entry->size == 0) return File();
    offset = entry->offset;
    size = entry->size;
    std::string path = archive_index::dataPath(folder);
    File file = File::openExisting(path);
    if (!file) {
        logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(path));
        return File();
    }
    if (!file.seek(entry->offset)) {
        logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(path));
        return File();
    }
    return file;
}

const std::uint8_t* ArchiveManager::encodeRunLength(const std::uint8_t* input, std::uint32_t length) {
    std::lock_guard<std::mutex> lock(lock_);
    std::int64_t size = run_length::encode(input, length, outputBuffer_.get(), kBufferSize);
    // A negative codec result means failure and gives nullptr with output size 0; otherwise the
    // result is the byte count in outputBuffer_.
    outputSize_ = size < 0 ? 0 : static_cast<std::uint32_t>(size);
    return size < 0 ? nullptr : outputBuffer_.get();
}

const std::uint8_t* ArchiveManager::expandRunLength(const std::uint8_t* coded, std::uint32_t length) {
    std::lock_guard<std::mutex> lock(lock_);
    std::int64_t size = run_length::expand(coded, length, outputBuffer_.get(), kBufferSize);
    outputSize_ = size < 0 ? 0 : static_cast<std::uint32_t>(size);
    return size < 0 ? nullptr : outputBuffer_.get();
}

std::optional<ArchiveEntry> ArchiveManager::findEntry(std::string_view folder, std::string_view name) {
    NameHandle key = entryKey(folder, name);
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = entries_.find(key);
        // A cached hit returns a copy of the entry, and the lock is released before any index file
        // is read.
        if (it != entries_.end()) return it->second;
    }
    // The index is scanned without the lock: opening it may end the program
    // (a damaged pair), whose release deletes this manager.
    std::optional<std::vector<ArchiveIndexRecord>> records = archive_index::readIndexFile(folder);
    if (!records) return std::nullopt;
    // Every entry of the index is kept, as loadIndex keeps them: a scene's
    // first lookups (each of its scripts, pictures and sounds) then read the
    // folder's index once, not once each.
    std::lock_guard<std::mutex> lock(lock_);
    // try_emplace leaves existing keys alone: the first record of a repeated name wins, and
    // entries another thread inserted meanwhile stay as they were.
    for (const ArchiveIndexRecord& record : *records) entries_.try_emplace(entryKey(folder, record.name), record.entry);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

namespace {
// The line for an entry whose stored data could not be expanded or decoded:
// the archive, the entry and the codec's reason. Logged before the line that
// follows from it (the name with " が見つかりません"), and the cause the
// fatal exit names.
std::string undecodableLine(std::string_view folder, std::string_view name, const char* reason) {
    // A null reason gives empty parentheses.
    return text::cp932ToUtf8(archive_index::dataPath(folder)) + " の " + text::cp932ToUtf8(name) +
           " を展開できません（" + (reason ? reason : "") + "）";
}

// Logs `line` and keeps it as the read's fault.
void noteFault(std::string line, std::string* fault) {
    logLine(line);
    if (fault) *fault = std::move(line);
}
}  // namespace

std::optional<ArchiveBytes> ArchiveManager::tryRead(std::string_view folder, std::string_view name,
                                                    ArchiveForm form, bool allowEmpty, std::string* fault) {
    std::optional<ArchiveEntry> entry = findEntry(folder, name);
    // A missing entry leaves fault as it was.
    if (!entry) return std::nullopt;
    std::lock_guard<std::mutex> lock(lock_);
    // Size 0 is refused before any file is opened unless allowEmpty, which gives an empty vector
    // and output size 0.
    if (entry->size == 0) {
        if (!allowEmpty) return std::nullopt;
        outputSize_ = 0;
        return ArchiveBytes();
    }
    if (!readStoredLocked(folder, name, *entry, fault)) return std::nullopt;

    std::uint8_t* stored = readBuffer_.get();
    // data starts at the stored bytes; Unchanged returns them as read, and RunLength and
    // HuffmanScrambled point it at their own output.
    const std::uint8_t* data = stored;
    std::uint32_t size = entry->size;
    switch (form) {
        case ArchiveForm::Unchanged:
            break;
        case ArchiveForm::Scrambled:
            // The bytes are transformed in place in readBuffer_, and outputSize_ is not set for
            // this form, nor for Unchanged.
            archive_scrambler::scramble(stored, size);
            break;
        case ArchiveForm::RunLength: {
            const char* error = nullptr;
            std::int64_t expanded = run_length::expand(stored, size, outputBuffer_.get(), kBufferSize, &error);
            if (expanded < 0) {
                outputSize_ = 0;
                logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(name));
                noteFault(undecodableLine(folder, name, error), fault);
                return std::nullopt;
            }
            data = outputBuffer_.get();
            size = static_cast<std::uint32_t>(expanded);
            outputSize_ = size;
            break;
        }
        case ArchiveForm::HuffmanScrambled:
            archive_scrambler::scramble(stored, size);
            // The bytes are first passed through scramble in place, then handed to decoder_, whose
            // output pointer and size belong to decoder_ until they are copied below.
            data = decoder_.decode(stored, size);
            if (!data) {
                outputSize_ = 0;
                logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(name));
                noteFault(undecodableLine(folder, name, decoder_.errorText()), fault);
                return std::nullopt;
            }
            size = decoder_.getOutputSize();
            outputSize_ = size;
            break;
    }
    // The vector is built before the lock_guard is destroyed, so no other thread's read can
    // overwrite readBuffer_, outputBuffer_ or decoder_'s output during the copy.
    return ArchiveBytes(data, data + size);
}

// For example, folder "data" and name "a.bmp" give the key "data\\idx.data.bmp".
NameHandle ArchiveManager::entryKey(std::string_view folder, std::string_view name) const {
    // The index path followed by the name: equal names in two folders are
    // two entries.
    return internName(archive_index::indexPath(folder) + std::string(name));
}

bool ArchiveManager::readStoredLocked(std::string_view folder, std::string_view name, const ArchiveEntry& entry,
                                      std::string* fault) {
    std::string path = archive_index::dataPath(folder);
    File file = File::openExisting(path);
    if (!file) {
        // errno is saved at once, before the logging calls can change it.
        const int error = errno;
        logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(path));
        noteFault(text::cp932ToUtf8(path) + " を読めません（" + File::whyRefused(error) + "）", fault);
        return false;
    }
    // The test is >= rather than >, so the largest readable entry is kBufferSize − 1 bytes, the
    // limit the message reports.
    if (entry.size >= kBufferSize) {
        logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(name));
        noteFault(text::cp932ToUtf8(path) + " の " + text::cp932ToUtf8(name) + " は " + std::to_string(entry.size) +
                      " バイトあり、読み込める大きさ（" + std::to_string(kBufferSize - 1) + " バイト）を超えています",
                  fault);
        return false;
    }
    // A short read means the index claims data "arc.dat" does not hold.
    if (const std::size_t got = file.readAt(entry.offset, readBuffer_.get(), entry.size); got != entry.size) {
        logFailure(kSource, __LINE__, E_FAIL, text::cp932ToUtf8(path));
        noteFault(text::cp932ToUtf8(path) + " の " + text::cp932ToUtf8(name) + " を読めません（" +
                      std::to_string(entry.size) + " バイトのうち " + std::to_string(got) + " バイトしかありません）",
                  fault);
        return false;
    }
    return true;
}

void ArchiveManager::forgetFolder(std::string_view folder) {
    std::string prefix = archive_index::indexPath(folder);
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Every key begins with its folder's index path (see entryKey), so this prefix selects the
        // folder's cached entries.
        if (nameText(it->first).starts_with(prefix)) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void ArchiveManager::endForEntry(std::string_view folder, std::string_view name, std::string_view fault) {
    // A fault of the folder's pair stands in the line itself, before the
    // entry: it is the cause the entry's own fault only follows from.
    const std::string line = archive_index::missingEntryLine(folder, name);
    // When the pair has a fault, the read's own fault is dropped and the line, which already names
    // the pair fault, becomes the cause.
    fatalExitFrom(line, archive_index::pairFault(folder).empty() ? fault : std::string_view());
}
