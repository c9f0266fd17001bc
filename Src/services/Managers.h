// One process-wide pointer per manager. An empty pointer means the manager
// does not exist (yet, or any more). Start-up creates them in a fixed order
// (WinMain) and the shell's releaseAll frees them in a fixed order. The
// services' own managers are declared here; every other layer's pointer is
// declared beside its class (g_gameInfo in records/GameInfo.h, g_d3dObject in
// graphics/D3DObject.h, ...), so a file reaches only the managers of the layers
// it may include.
#pragma once
#include "platform/Window.h"

class DebugInfo;
class ReplayDebugInfo;
class SystemInfo;
class ArchiveManager;
class FrameCounter;

extern DebugInfo* g_debugInfo;
extern ReplayDebugInfo* g_replayDebugInfo;
extern SystemInfo* g_systemInfo;
extern ArchiveManager* g_archiveManager;
extern FrameCounter* g_frameCounter;

// The main window's screen rectangle, read once after creation (start-up) and
// put back when the device returns from full screen to a window.
extern ScreenRect g_mainWindowRect;
