// A script loader: its document collects every script file loaded into it
// until a game reset flips it out. It keeps two queues of file names: the
// synchronous queue ("exefile"), loaded on the main thread at the next game
// reset, and the background queue ("exefileasync"), loaded at once by the
// loader's own worker thread while the game runs. Four auto-reset events drive
// the worker: request (work on the background queue), quit, done (a pass
// ended) and finished (the worker ended).
//
// The main thread parses into a loader only while that loader's background
// queue is empty: a name leaves the queue only after it was loaded, so an
// empty queue means the worker has stopped parsing. Both queues are locked:
// the main thread appends while the worker takes.
//
// Parsing ahead: once the frame's scripts have run and the next frame is sure
// to be the reset (names wait in the synchronous queue, the background queue
// is empty and no request is pending), the worker may parse the synchronous
// names in order while the frame draws and waits for its turn; the reset then
// parses only what the worker has not begun. The document gets the same files
// in the same order as when the reset parses them all.
#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HResult.h"
#include "platform/Thread.h"

class BoostContentHandler;
class BulletML_Node_Manager;
class XMLHandler_ii;
class XMLManagerManager;

class VirtualXMLManager {
public:
    explicit VirtualXMLManager(XMLManagerManager& owner);
    VirtualXMLManager(const VirtualXMLManager&) = delete;
    VirtualXMLManager& operator=(const VirtualXMLManager&) = delete;
    // Stops and joins the worker.
    virtual ~VirtualXMLManager();

    // Loads a script file into the current loader (`useOther` 0) or the other
    // one of the owner; 0 or a negative code.
    virtual HRESULT loadFile(std::u16string_view name, int useOther) = 0;
    virtual BoostContentHandler* getContentHandler();
    // The active document handler; null here.
    virtual XMLHandler_ii* getHandler();
    // Empties the document; nothing here.
    virtual void resetDocument();

    // The active handler's document, or null (a configuration handler has none).
    BulletML_Node_Manager* getDocument();

    void queueSync(std::u16string_view name);
    void queueBackground(std::u16string_view name);
    size_t getSyncCount() const;
    // The background queue's size: names not yet loaded by the worker.
    size_t getBusyCount() const;
    std::vector<std::u16string> getSyncNames() const;

    // True when names wait in the synchronous queue and the worker has
    // nothing left to do: no request pending, the background queue empty.
    bool isReadyToSwitch();
    bool getReady() const { return ready_; }
    // Main thread, at the game reset: waits until the worker has emptied the
    // background queue, then loads the synchronous queue in order on the
    // calling thread. The queue is emptied; the first failed load's code is
    // returned (the later names are dropped).
    HRESULT loadQueuedNow();
    // Each frame: starts the worker when the background queue holds names.
    void kick();
    // After the frame's scripts: lets the worker parse the synchronous queue
    // ahead of the reset, when the next frame is sure to be the reset (as
    // isReadyToSwitch would find it). A name queued for the background closes
    // it until the reset, so background files keep their place before the
    // synchronous ones.
    void parseAhead();
    // Synchronous names the worker has parsed since the last reset.
    size_t getParsedAheadCount() const;
    // Asks the worker to end and joins it; the name being loaded is finished
    // first. Returns at once when the worker has already ended.
    void stopWorker();
    bool isWorkerRunning() const { return worker_.running(); }
    // True on this loader's worker thread.
    bool isWorkerThread() const { return worker_.isCurrent(); }
    // Sets the finished event, as the worker does when it ends.
    void signalFinished() { finished_.set(); }

protected:
    // Starts the worker; called by the derived constructor once the object is
    // complete (the worker calls loadOwn).
    void startWorker();
    // Loads a script file into this loader's own document.
    virtual HRESULT loadOwn(std::u16string_view name) = 0;
    XMLManagerManager& owner() const { return owner_; }

private:
    void runWorker();
    // Loads the background queue, front first, each name removed once loaded;
    // names appended meanwhile are loaded in the same pass. E_FAIL when quit
    // was signalled.
    HRESULT processQueue();
    // Parses the synchronous queue's names, front first, while parsing ahead
    // stays open; the first failure ends it and is kept for the reset.
    void parseSyncAhead();
    // The reset's side: closes parsing ahead and waits until the name the
    // worker is parsing, if any, is in. False when the worker ended first.
    bool finishParsingAhead();

    XMLManagerManager& owner_;
    mutable std::mutex queueLock_;
    std::deque<std::u16string> syncQueue_;
    std::deque<std::u16string> backgroundQueue_;
    WorkerThread worker_;
    bool ready_ = false;
    // Parsing ahead, under queueLock_: whether the worker may take more
    // synchronous names, how many it has taken from the queue's front, how
    // many of those are parsed, and the first failure.
    bool aheadOpen_ = false;
    size_t aheadTaken_ = 0;
    size_t aheadDone_ = 0;
    HRESULT aheadResult_ = S_OK;
    Event request_;
    Event ahead_;
    // Set by the worker after each name it parsed ahead.
    Event aheadStep_;
    Event quit_;
    Event done_;
    Event finished_;
};
