// The one way a lower layer reaches a higher one: it owns a small interface
// (a "peer") naming what it needs, and the shell installs the answer at
// start-up. `get()` of a peer that nobody installed ends the program with a
// line naming it rather than carrying on with a made-up answer.
//
// An interface names itself for that line with
//     static constexpr const char* kPeerName = "...";
#pragma once
#include <atomic>
#include <string>
#include <string_view>

// The fatal line for a peer used before it was installed.
std::string missingPeerLine(std::string_view name);
// Writes that line to the debug log and the error stream.
void reportMissingPeer(std::string_view name);
// Reports the peer missing and ends the program through the fatal exit.
[[noreturn]] void failMissingPeer(std::string_view name);

template <typename Interface>
class PeerSlot {
public:
    // Installs `peer` (null removes it); the peer must outlive its use.
    static void install(Interface* peer) { slot().store(peer); }
    static bool installed() { return slot().load() != nullptr; }
    // The installed peer, null when there is none.
    static Interface* find() { return slot().load(); }
    // The installed peer; the program ends naming the peer when there is none.
    static Interface& get() {
        Interface* peer = slot().load();
        if (!peer) failMissingPeer(Interface::kPeerName);
        return *peer;
    }

private:
    static std::atomic<Interface*>& slot() {
        static std::atomic<Interface*> installedPeer{nullptr};
        return installedPeer;
    }
};

// Installs a peer for a scope and puts back the one installed before (a test's
// recording peer, a tool's stand-in).
template <typename Interface>
class ScopedPeer {
public:
    explicit ScopedPeer(Interface* peer) : previous_(PeerSlot<Interface>::find()) {
        PeerSlot<Interface>::install(peer);
    }
    ~ScopedPeer() { PeerSlot<Interface>::install(previous_); }
    ScopedPeer(const ScopedPeer&) = delete;
    ScopedPeer& operator=(const ScopedPeer&) = delete;

private:
    Interface* previous_;
};
