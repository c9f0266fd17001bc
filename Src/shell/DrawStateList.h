// The game's list of the draw states it meets (DrawStateKey.h), the file
// "drawstates.txt" in its folder, drawn once on the device while the program
// starts, so that no frame of play waits for the driver to compile drawing
// code for a state it meets for the first time. The bundled game's list is
// made by `vorly-replay drawstates` from its play-through.
//
// What the list may cost start-up is bounded: a software rasteriser spends
// tens of milliseconds and about a megabyte it keeps for good on each new
// key, so a list of a thousand would hold start-up for a minute and more
// than a gigabyte. At most kMostDrawStateKeys keys are drawn, and none
// once the keys drawn have used kMostDrawStateWarmUpMs of the main thread's
// CPU time; the rest are refused with one log line. The bundled game's list
// has six keys, which take a fraction of that.
#pragma once
#include <cstddef>
#include <span>

#include "platform/gfx/DrawStateKey.h"

class GfxDevice;

inline constexpr const char* kDrawStateListFile = "drawstates.txt";
inline constexpr std::size_t kMostDrawStateKeys = 256;
inline constexpr double kMostDrawStateWarmUpMs = 1000.0;

// Reads the list and warms the device up with it. A game without the list
// starts as before; a line that is no key is logged and left out, and so is
// a key the device cannot draw.
void warmUpDrawStateList();

// Warms `device` up with the keys in their order within the bounds above:
// a few keys at a time, the time spent checked between them. Logs the keys
// the device refused and, in one line, those left out by the bounds.
void warmUpDrawStates(GfxDevice& device, std::span<const DrawStateKey> keys);
// The same, the CPU time spent read from `cpuMilliseconds` (a test's clock)
// in place of the main thread's.
using CpuMilliseconds = double (*)();
void warmUpDrawStates(GfxDevice& device, std::span<const DrawStateKey> keys, CpuMilliseconds cpuMilliseconds);
