// A data folder's archive pair as the tools check it before reading it: the
// engine, meeting a missing or damaged index, would end with a line about an
// entry it did not find, which does not say that the archive is the fault.
#pragma once
#include <string>
#include <string_view>

// "" when the archive of `folder` (a data folder's name, cp932, under the
// engine's path root) can be read: "idx.dat" is a file the engine reads,
// holding whole index records only and at least one, and every entry lies
// inside "arc.dat". Otherwise the line naming the file and what is wrong,
// the folder shown as `shown` (as the command line named it).
std::string archiveRefusal(std::string_view folder, const std::string& shown);
