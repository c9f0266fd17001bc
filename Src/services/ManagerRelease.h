// How the fatal exit releases every manager. The release order lives in the
// shell, the only code that knows every manager; it installs this peer
// (services/PeerSlot.h).
#pragma once
#include "services/PeerSlot.h"

class ManagerRelease {
public:
    virtual ~ManagerRelease() = default;

    // Frees every manager in the release order; safe with any set of them
    // missing and safe to call twice.
    virtual void releaseAll() = 0;

    static constexpr const char* kPeerName = "ManagerRelease";
};
