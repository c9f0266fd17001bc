// The whole play of the bundled game, from the title through stage 1, the
// result, the name entry, saving the replay and the ranking, played by the
// game's own program as a player runs it (PlayerProgramRun.h), fed the
// play-through's keys, with every shown frame's main-thread CPU time, page
// faults and wall time read from its frame report.
#pragma once
#include <filesystem>
#include <string>

#include "FrameReportFigures.h"

namespace playthrough {

// The keys are played three seconds (180 frames) later than the key file has
// them, so START is pressed after that long on the title; the play is over
// once the title has shown a second again after the ranking. The figures are
// FrameReportFigures.h's, counted from the title's first shown frame to the
// end, with "peak_rss_mb" (the program's peak resident memory); empty with
// the reason in `error` when the play did not get through the ranking.
Figures play(const std::filesystem::path& program, const std::filesystem::path& game,
             const std::filesystem::path& input, std::string& error);

}  // namespace playthrough
