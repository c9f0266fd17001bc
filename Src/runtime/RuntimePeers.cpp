/*
 * Without a sound manager, reports the requested level clamped to 0..5, and no manager.
 */
#include "runtime/RuntimePeers.h"

bool RuntimePeers::soundSetVolumeLevel(std::int32_t level, std::int32_t, std::int32_t& inForce) {
    inForce = level < 0 ? 0 : level > 5 ? 5 : level;
    return false;
}
