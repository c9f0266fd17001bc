/*
 * Provides events, a worker-thread wrapper, main-thread tracking and a registry of mutexes looked
 * up by name. Events are auto-reset flags guarded by one shared mutex and condition variable: set
 * wakes every waiter, and the waiter that finds the flag clears it, so one set releases one wait.
 * A WorkerThread runs its body on a std::thread and turns any exception into a platform notice.
 * endThisThread ends a worker from any call depth by throwing the request that the wrapper
 * swallows.
 */
#include "platform/Thread.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/Notice.h"

namespace {
// All events share one lock and one condition variable, which makes waiting on
// several at once simple; the engine has only a handful of events. Both are
// never destroyed: a process that exits while some thread still waits must not
// block in the condition variable's destructor.
std::mutex& eventMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::condition_variable& eventSignal() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

template <typename Ready>
bool waitFor(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs, Ready ready) {
    // Any other value, 0 included, is a bound in milliseconds. wait_for returns the predicate's
    // last value, so a set that lands at the deadline still counts.
    if (timeoutMs == Event::kInfinite) {
        eventSignal().wait(lock, ready);
        return true;
    }
    return eventSignal().wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

// A default id matches no thread, so isMainThread is false everywhere until markMainThread runs.
std::atomic<std::thread::id> g_mainThread{};
}  // namespace

void Event::set() {
    {
        // Setting the flag under the lock means no waiter can miss it between checking and
        // sleeping.
        std::lock_guard<std::mutex> lock(eventMutex());
        signalled_ = true;
    }
    eventSignal().notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(eventMutex());
    signalled_ = false;
}

bool Event::peek() const {
    std::lock_guard<std::mutex> lock(eventMutex());
    return signalled_;
}

bool Event::wait(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(eventMutex());
    // Clearing the flag under the same lock is what makes one set release a single wait.
    if (!waitFor(lock, timeoutMs, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

int Event::waitAny(std::initializer_list<Event*> events, std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(eventMutex());
    int found = -1;
    // Events are scanned in list order, so when several are signalled the earliest wins and the
    // rest stay set for a later wait.
    auto ready = [&] {
        int i = 0;
        for (Event* e : events) {
            if (e->signalled_) {
                found = i;
                return true;
            }
            ++i;
        }
        return false;
    };
    // On a timeout nothing is cleared.
    if (!waitFor(lock, timeoutMs, ready)) return -1;
    (*(events.begin() + found))->signalled_ = false;
    return found;
}

WorkerThread::~WorkerThread() { join(); }

void WorkerThread::start(std::function<void()> body) {
    // Any earlier thread is joined first, because assigning to a joinable std::thread calls
    // std::terminate.
    join();
    running_ = true;
    thread_ = std::thread([this, body = std::move(body)] {
        id_ = std::this_thread::get_id();
        try {
            body();
        } catch (const ThreadEndRequest&) {
        } catch (const std::exception& error) {
            platformNotice(std::string("ワーカースレッドが例外で終了しました  ") + error.what());
        } catch (...) {
            platformNotice("ワーカースレッドが例外で終了しました");
        }
        // Reached after a caught exception too, so running_ turns false however the body ends.
        running_ = false;
    });
}

void WorkerThread::join() {
    // Called from the worker itself, a join would wait for its own end, so it returns without
    // joining.
    if (!thread_.joinable() || isCurrent()) return;
    thread_.join();
    // A joined thread's id may be given to a new thread.
    id_ = std::thread::id();
}

void endThisThread() { throw ThreadEndRequest{}; }

void markMainThread() { g_mainThread = std::this_thread::get_id(); }

bool isMainThread() { return g_mainThread.load() == std::this_thread::get_id(); }

// Every call with the same name returns the same mutex, made on first use and never removed, so
// the reference stays valid for the process; registryLock guards only the lookup.
std::mutex& namedMutex(const std::string& name) {
    static std::mutex registryLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::lock_guard<std::mutex> lock(registryLock);
    std::unique_ptr<std::mutex>& slot = registry[name];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}
