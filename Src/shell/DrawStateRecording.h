// The draw states (DrawStateKey.h) a game meets in plays of its own: what
// its "drawstates.txt" lists (DrawStateList.h).
#pragma once
#include <vector>

#include "platform/gfx/DrawStateKey.h"
#include "shell/HeadlessRun.h"

// Each input played on the run (the recording device, the adapter surveyed as
// on a renderer that draws on the CPU, the one that compiles drawing code in
// the frame that needs it) from the program's start on through the scenes
// after a stage, until 15 seconds after its last key (ten minutes at most);
// the keys of every clear and draw, sorted, each once.
std::vector<DrawStateKey> recordDrawStates(HeadlessRun& run, const std::vector<InputScript>& inputs);
