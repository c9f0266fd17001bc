// What the benchmark program sets for the whole process before any benchmark
// runs, so that every benchmark gives the same figures alone and inside the
// whole suite.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DefaultThreadsRun.h"
#include "platform/PlatformSet.h"
#include "platform/Window.h"
#include "shell/Peers.h"

namespace {
const bool processSetUp = [] {
    // The start the game's own main makes (its heap and its backends), so
    // that what is measured here runs as a player's program does.
    std::string refusal;
    if (!startProcess("sdl", refusal)) {
        std::fprintf(stderr, "vorly-bench: %s\n", refusal.c_str());
        std::exit(1);
    }

    // The program reads no quit message: SIGINT and SIGTERM (timeout,
    // Ctrl-C) are to end it at once rather than become an SDL event nobody
    // takes.
    SdlWindow::leaveSignalsToProcess();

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
