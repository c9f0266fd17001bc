// What the benchmark program sets for the whole process before any benchmark
// runs, so that every benchmark gives the same figures alone and inside the
// whole suite.
#include <stdlib.h>

#include "DefaultThreadsRun.h"
#include "platform/Memory.h"
#include "platform/Window.h"
#include "shell/Peers.h"

namespace {
const bool processSetUp = [] {
    // The program reads no quit message: SIGINT and SIGTERM (timeout,
    // Ctrl-C) are to end it at once rather than become an SDL event nobody
    // takes.
    SdlWindow::leaveSignalsToProcess();

    // The heap the game's own main sets up, so that what is measured here
    // runs as a player's program does.
    setUpProcessHeap();

    // Mesa's software rasteriser draws in the thread that flushes instead of
    // in worker threads, so the drawing thread's CPU time is the whole work
    // of a frame (the device's calls and the pixels they fill: filtering,
    // blending, full-screen passes) and none of it depends on how the
    // workers were scheduled beside it. With workers, the same comparison
    // read 0.78 in one run and 1.13 in the next. A value set outside wins,
    // and a child run that measures with the default threads keeps them.
    if (!benchrun::inDefaultThreadsRun()) setenv("LP_NUM_THREADS", "0", 0);

    // Every peer the engine's lower layers ask, as the game's start-up
    // installs them.
    startPeers();
    return true;
}();
}  // namespace
