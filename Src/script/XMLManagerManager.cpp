/*
 * Owns the two loaders and the script text cache: loadNow goes to the current loader, queued names
 * go to the other one, and flip swaps the two at the game reset. getScriptText serves a name from
 * the cache, or else reads it from the archive under the named mutex and inserts it; the
 * destructor stops both workers before the loaders and the cache are freed.
 */
#include "script/XMLManagerManager.h"

#include "platform/Text.h"
#include "platform/Thread.h"
#include "script/BoostXMLManager.h"
#include "services/ArchiveManager.h"
#include "services/Managers.h"

XMLManagerManager* g_xmlManagerManager = nullptr;

namespace {
constexpr const char* kScriptFolder = "script";
constexpr const char* kArchiveMutexName = "XMLManagerManager";
}  // namespace

XMLManagerManager::XMLManagerManager() {
    loaders_[0] = std::make_unique<BoostXMLManager>(*this);
    loaders_[1] = std::make_unique<BoostXMLManager>(*this);
    namedMutex(kArchiveMutexName);
}

XMLManagerManager::~XMLManagerManager() {
    // A worker may be loading through the cache: both end before anything goes.
    stopWorkers();
    loaders_[0].reset();
    loaders_[1].reset();
}

HRESULT XMLManagerManager::loadNow(std::u16string_view name, int useOther) {
    return getCurrent()->loadFile(name, useOther);
}

void XMLManagerManager::queueLoad(std::u16string_view name) { getOther()->queueSync(name); }

void XMLManagerManager::queueLoadAsync(std::u16string_view name) { getOther()->queueBackground(name); }

void XMLManagerManager::kickWorkers() {
    loaders_[0]->kick();
    loaders_[1]->kick();
}

void XMLManagerManager::parseAhead() { getOther()->parseAhead(); }

VirtualXMLManager* XMLManagerManager::flip() {
    // The hold covers a single flip: hold_ is cleared on every flip, so the next flip empties the
    // document again unless holdNextFlip is called anew.
    if (!hold_) getCurrent()->resetDocument();
    hold_ = false;
    // The index alternates, 0 to 1 and 1 to 0; it is atomic because worker threads may read it
    // through getCurrent or getOther.
    current_ = (current_.load() + 1) % 2;
    return getCurrent();
}

bool XMLManagerManager::isLoading() const {
    return loaders_[0]->isWorkerThread() || loaders_[1]->isWorkerThread();
}

void XMLManagerManager::signalFinished() {
    loaders_[0]->signalFinished();
    loaders_[1]->signalFinished();
}

void XMLManagerManager::stopWorkers() {
    for (auto& loader : loaders_) {
        // A loader already freed is skipped.
        if (loader) loader->stopWorker();
    }
}

void XMLManagerManager::clearCache() {
    std::lock_guard<std::mutex> lock(cacheLock_);
    cache_.clear();
}

std::shared_ptr<const std::u16string> XMLManagerManager::getScriptText(std::u16string_view name) {
    const NameHandle key = internWideName(name);
    {
        std::lock_guard<std::mutex> lock(cacheLock_);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    ArchiveManager* archive = g_archiveManager;
    // Without an archive nothing is cached, so a later call tries the read again.
    if (!archive) return nullptr;
    const std::string fileName = text::narrow(name);
    std::optional<ArchiveBytes> read;
    std::string fault;
    {
        std::lock_guard<std::mutex> archiveLock(namedMutex(kArchiveMutexName));
        read = archive->tryRead(kScriptFolder, fileName, ArchiveForm::HuffmanScrambled, false, &fault);
    }
    // A missing script ends the program, but only once the archive mutex is
    // free again: the release path joins loader threads that may be waiting
    // for it.
    if (!read) ArchiveManager::endForEntry(kScriptFolder, fileName, fault);
    ArchiveBytes bytes = std::move(*read);
    auto text = std::make_shared<const std::u16string>(
        text::widen(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    std::lock_guard<std::mutex> lock(cacheLock_);
    // Two threads may have read the same file at once: the first text stays.
    auto [it, inserted] = cache_.emplace(key, std::move(text));
    // Only the first insert counts its bytes: two threads reading one 100-byte file together add
    // 100, not 200.
    if (inserted) cachedBytes_ += bytes.size();
    return it->second;
}

std::uint64_t XMLManagerManager::getCachedBytes() const {
    std::lock_guard<std::mutex> lock(cacheLock_);
    return cachedBytes_;
}
