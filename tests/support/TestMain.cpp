// The tests' program entry: the shell's answers for every peer are installed
// first, as the game's start-up installs them; a test that stands in for a
// peer installs its own for a scope (ScopedPeer) and the shell's comes back.
#include <gmock/gmock.h>

#include "shell/Peers.h"

int main(int argc, char** argv) {
    installPeers();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
