#include "script/VirtualXMLManager.h"

#include "platform/Clock.h"
#include "script/XMLHandler_ii.h"
#include "services/FatalExit.h"

VirtualXMLManager::VirtualXMLManager(XMLManagerManager& owner) : owner_(owner) {}

VirtualXMLManager::~VirtualXMLManager() { stopWorker(); }

BoostContentHandler* VirtualXMLManager::getContentHandler() { return nullptr; }

XMLHandler_ii* VirtualXMLManager::getHandler() { return nullptr; }

void VirtualXMLManager::resetDocument() {}

BulletML_Node_Manager* VirtualXMLManager::getDocument() {
    XMLHandler_ii* handler = getHandler();
    return handler ? handler->getDocument() : nullptr;
}

void VirtualXMLManager::queueSync(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(queueLock_);
    syncQueue_.emplace_back(name);
}

void VirtualXMLManager::queueBackground(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(queueLock_);
    backgroundQueue_.emplace_back(name);
    // A synchronous name parsed now would come before this one; the reset
    // parses the rest after the background queue, as without parsing ahead.
    aheadOpen_ = false;
}

size_t VirtualXMLManager::getSyncCount() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return syncQueue_.size();
}

size_t VirtualXMLManager::getBusyCount() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return backgroundQueue_.size();
}

std::vector<std::u16string> VirtualXMLManager::getSyncNames() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return {syncQueue_.begin(), syncQueue_.end()};
}

void VirtualXMLManager::startWorker() {
    worker_.start([this] { runWorker(); });
}

void VirtualXMLManager::runWorker() {
    // However the worker ends (quit, or a fatal error that ends the thread
    // from inside a load), finished is set on the way out.
    struct SetOnExit {
        Event& event;
        ~SetOnExit() { event.set(); }
    } finished{finished_};
    for (;;) {
        if (Event::waitAny({&request_, &quit_, &ahead_}) == 1) return;
        if (FAILED(processQueue())) return;
        parseSyncAhead();
        done_.set();
    }
}

HRESULT VirtualXMLManager::processQueue() {
    for (;;) {
        std::u16string name;
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            if (backgroundQueue_.empty()) return S_OK;
            name = backgroundQueue_.front();
        }
        if (quit_.test()) return E_FAIL;
        // A failed load has written its line; the main thread ends the
        // program and this thread ends here.
        if (FAILED(loadOwn(name))) fatalExit();
        // Only this worker takes names, and only once they are loaded, so the
        // front is still the name just loaded.
        std::lock_guard<std::mutex> lock(queueLock_);
        backgroundQueue_.pop_front();
    }
}

void VirtualXMLManager::parseSyncAhead() {
    for (;;) {
        std::u16string name;
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            // A worker asked to end leaves the rest to the reset.
            if (!aheadOpen_ || FAILED(aheadResult_) || aheadTaken_ >= syncQueue_.size() || quit_.peek()) return;
            name = syncQueue_[aheadTaken_++];
        }
        // A failure is the reset's to report, as when it parses the name itself.
        const HRESULT result = loadOwn(name);
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            ++aheadDone_;
            if (FAILED(result)) aheadResult_ = result;
        }
        aheadStep_.set();
    }
}

void VirtualXMLManager::parseAhead() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (aheadTaken_ >= syncQueue_.size() || !backgroundQueue_.empty() || request_.peek()) return;
        aheadOpen_ = true;
    }
    ahead_.set();
}

size_t VirtualXMLManager::getParsedAheadCount() const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return aheadDone_;
}

bool VirtualXMLManager::finishParsingAhead() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        aheadOpen_ = false;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(queueLock_);
            if (aheadDone_ == aheadTaken_) return true;
        }
        if (!worker_.running()) return false;
        // A real wait, not the game clock's: the parse runs on its own time.
        aheadStep_.wait(10);
    }
}

void VirtualXMLManager::kick() {
    if (getBusyCount() == 0) return;
    // Looked at without consuming: a pending request is the worker's to take.
    if (!request_.peek()) request_.set();
}

bool VirtualXMLManager::isReadyToSwitch() {
    ready_ = getSyncCount() > 0 && !request_.peek() && getBusyCount() == 0;
    return ready_;
}

HRESULT VirtualXMLManager::loadQueuedNow() {
    // One parse at a time: the worker parses until its queue is empty.
    while (getBusyCount() > 0) {
        // A worker that ended (stopped, or failed on a name) never empties it.
        if (!worker_.running()) return E_FAIL;
        Clock::instance().sleep(1);
    }
    if (!finishParsingAhead()) {
        // The worker ended on a fatal error in a name it parsed ahead: that
        // error is the program's end, as it would have been here.
        if (fatalExitRequested()) fatalExit();
        return E_FAIL;
    }
    std::deque<std::u16string> names;
    size_t parsed = 0;
    HRESULT result = S_OK;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        names.swap(syncQueue_);
        parsed = aheadDone_;
        result = aheadResult_;
        aheadTaken_ = 0;
        aheadDone_ = 0;
        aheadResult_ = S_OK;
    }
    // The worker stopped at its first failure: the later names are dropped.
    if (FAILED(result)) return result;
    for (size_t i = parsed; i < names.size(); ++i) {
        result = loadOwn(names[i]);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

void VirtualXMLManager::stopWorker() {
    request_.reset();
    quit_.set();
    worker_.join();
}
