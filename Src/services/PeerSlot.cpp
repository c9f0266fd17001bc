#include "services/PeerSlot.h"

#include "services/DebugInfo.h"
#include "services/FatalExit.h"

std::string missingPeerLine(std::string_view name) {
    return "ピア " + std::string(name) + " が設定されていません";
}

void reportMissingPeer(std::string_view name) {
    // Also on the error stream: a tool, or a start-up before the debug log
    // exists, has no log to write to.
    const std::string line = missingPeerLine(name);
    logLine(line);
    writeErrorLine(line);
}

void failMissingPeer(std::string_view name) {
    reportMissingPeer(name);
    fatalExit();
}
