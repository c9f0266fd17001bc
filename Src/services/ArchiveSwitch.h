// A folder's archive is a pair, "arc.dat" and "idx.dat", that must change
// together: an index over another build's data reads the wrong bytes. A
// build writes the new pair under temporary names ("arc.dat.tmp",
// "idx.dat.tmp"); the switch then records which pair is complete (the
// marker "arc.switch"), renames the data and then the index into place, and
// removes the marker. Whoever opens the archive next finishes a switch that
// an interruption left with its marker, so the folder always reads either
// the whole old pair or the whole new one.
//
// The marker names its pair, so that files it does not stand for (a copy
// from another build, a folder copied in part) are never switched in:
//
// | offset | size | content                                       |
// |--------|------|-----------------------------------------------|
// | 0      | 4    | size of the data file                         |
// | 4      | 4    | CRC-32 of the data file                       |
// | 8      | 4    | size of the index file                        |
// | 12     | 4    | CRC-32 of the index file                      |
// | 16     | 4    | CRC-32 of bytes 0 to 15                       |
//
// all little-endian. A switch is finished only when each file of the pair,
// under its temporary name or already in place, is the one the marker names;
// otherwise it is refused (logged with the reason), the marker removed and
// the pair in place kept as it is.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace archive_switch {

inline constexpr std::size_t kMarkerSize = 20;

// The marker of a complete pair waiting to be switched in.
std::string markerPath(std::string_view folder);
// The temporary path a build writes a pair file to.
std::string pendingPath(const std::string& path);

// Switches the synced temporary pair in. False when a step failed: the
// switch is then left for finishPending.
bool commit(std::string_view folder);
// Finishes a switch left half done, or refuses one whose files are not the
// pair its marker names (both logged); true when the folder's pair in place
// can be read. False, logged, when a switch is left that cannot be finished.
bool finishPending(std::string_view folder);

}  // namespace archive_switch
