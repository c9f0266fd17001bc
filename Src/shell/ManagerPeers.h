// The shell's answers to every peer a lower layer owns: each reads or acts on
// the managers through their process-wide pointers, so a manager that does
// not exist (before start-up makes it, after the release path frees it, in
// the tools) reads as absent. installPeers (shell/Peers.h) installs them all.
#pragma once
#include "graphics/RenderPeers.h"
#include "input/ReplayStartPeers.h"
#include "records/PlayEnvironment.h"
#include "script/BuiltinVariableTable.h"
#include "script/PreloadPeers.h"
#include "services/FrameCounterPeers.h"
#include "services/ManagerRelease.h"

RenderPeers& renderManagerPeers();
ReplayStartPeers& replayStartManagerPeers();
PlayEnvironmentPeers& playEnvironmentManagerPeers();
PreloadPeers& preloadManagerPeers();
FrameCounterPeers& frameCounterManagerPeers();
ManagerRelease& managerRelease();
