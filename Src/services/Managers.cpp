#include "services/Managers.h"

// g_debugInfo and g_replayDebugInfo live with DebugInfo.
SystemInfo* g_systemInfo = nullptr;
ArchiveManager* g_archiveManager = nullptr;
FrameCounter* g_frameCounter = nullptr;
ScreenRect g_mainWindowRect{};
