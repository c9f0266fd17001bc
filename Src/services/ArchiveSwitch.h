// A folder's archive is a pair, "arc.dat" and "idx.dat", that must change
// together: an index over another build's data reads the wrong bytes. A
// build writes the new pair under temporary names ("arc.dat.tmp",
// "idx.dat.tmp"); the switch then records which pair is complete (the
// marker "arc.switch", ArchiveMarker.h), renames the data and then the index
// into place, and removes the marker. Whoever opens the archive next finishes
// a switch that an interruption left with its marker, so the folder reads
// either the whole old pair or the whole new one.
//
// The marker names its pair, so that files it does not stand for (a copy
// from another build, a folder copied in part) are never switched in. A
// switch is finished when each file of the pair, under its temporary name or
// already in place, is the one the marker names. Otherwise it is refused in
// favour of the pair in place, and only when that pair is whole: both files
// there, the entries filling the data file back to back as a build stores
// them, and not one file of the marker's pair beside one of the pair before. Such a mixed pair is finished when the
// missing file is on the disk; when it is not, the archive is damaged.
//
// A marker that names no pair (cut short, not ours, or the empty marker of
// earlier builds) tells only the order: the data is renamed first, so a
// temporary index without a temporary data file is the rest of a switch that
// had renamed its data.
//
// A folder that cannot be written keeps its marker: a switch whose pair is
// already in place, or whose renames have not begun, reads the pair in place
// and the marker is left for a later start (logged).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace archive_switch {

// The marker of a complete pair waiting to be switched in.
std::string markerPath(std::string_view folder);
// The temporary path a build writes a pair file to.
std::string pendingPath(const std::string& path);

// Switches the synced temporary pair in. False when a step failed: the
// switch is then left for finishPending.
bool commit(std::string_view folder);

// What finishPending left: a pair in place that reads as one, or a damaged
// archive and the line that says so, naming its files.
struct Outcome {
    std::string damage;
    bool readable() const { return damage.empty(); }
};

// Finishes a switch left half done, or refuses one whose files are not the
// pair its marker names (each logged). The damage line is the caller's to
// write.
Outcome finishPending(std::string_view folder);

}  // namespace archive_switch
