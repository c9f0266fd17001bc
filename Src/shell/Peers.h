// Every peer the lower layers own, installed by the shell at start-up: in the
// game (WinMain, and so the headless run), in every tool and in the tests'
// and benchmarks' mains. A peer still missing after that ends the program
// with a line naming it; one removed later does so at its first use.
#pragma once
#include <string_view>
#include <vector>

// Installs the shell's answer for every peer (shell/ManagerPeers.h, and the
// runtime's built-in variable table).
void installPeers();
// The names of the peers not installed, in a fixed order.
std::vector<std::string_view> missingPeers();
// Ends the program through the fatal exit, one line naming each missing
// peer, when any is missing.
void requirePeers();
// The start path's first step: installPeers, then requirePeers.
void startPeers();
