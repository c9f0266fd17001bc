// The game's list of the draw states it meets (DrawStateKey.h), the file
// "drawstates.txt" in its folder, drawn once on the device while the program
// starts, so that no frame of play waits for the driver to compile drawing
// code for a state it meets for the first time. The bundled game's list is
// made by `vorly-replay drawstates` from its play-through.
#pragma once

inline constexpr const char* kDrawStateListFile = "drawstates.txt";

// Reads the list and warms the device up with it. A game without the list
// starts as before; a line that is no key is logged and left out, and so is
// a key the device cannot draw.
void warmUpDrawStateList();
