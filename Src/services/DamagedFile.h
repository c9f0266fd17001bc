// Keeping a file the game could not read before something is written in its
// place: the player's bytes are never destroyed by a save, however damaged.
#pragma once
#include <string_view>

// Moves the file at `windowsPath` aside to "<name>.bad" (or "<name>.bad2",
// ... "<name>.bad99" when that one is taken: an earlier damaged file is never
// replaced) and logs the move. True when the path may now be written: the file
// was moved, was not there, or every name is taken (logged: the new contents
// matter more than one more unreadable copy). False when it could not be
// moved (logged) and must not be written over.
bool setDamagedFileAside(std::string_view windowsPath);
