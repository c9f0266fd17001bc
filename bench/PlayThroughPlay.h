// The whole play of the bundled game, from the title through stage 1, the
// result, the name entry, saving the replay and the ranking, played from the
// play-through's keys on the OpenGL device, with the main thread's CPU time
// of every frame and the process's peak resident memory taken per screen.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace playthrough {

// Named figures ("stage1_max_ms", "peak_rss_mb", ...); empty with the reason
// in `error` when the play did not get through the ranking. The keys are
// played three seconds (180 frames) later than the key file has them, so
// START is pressed after that long on the title. Start-up, up to the frame
// step that first shows the title, is reported apart: "startup_ms" (wall
// time from the start of the program's run to the end of that frame step),
// "startup_frames" and "startup_max_frame_ms" (the frame steps before it and
// the worst of them). Every frame from the title's first on is counted: the
// per-screen figures are "<screen>_median_ms", "_p99_ms", "_max_ms",
// "_frames" and "_peak_rss_mb" (the peak up to the end of that screen), a
// screen named by its script ("title", "stage1", "result", "nameentry",
// "replays", "ranking"). Then "start_frame_ms" (the frame that first shows
// the stage, the one after the title's last; "start_frame" is its number),
// "max_frame_cpu_ms" (the worst counted frame; "max_frame" is its number),
// "peak_rss_mb" (the whole play) and "stage_peak_rss_mb" (at the end of the
// stage). Frame times are the main thread's CPU time of the frame step.
using Figures = std::vector<std::pair<std::string, double>>;
Figures play(const std::filesystem::path& game, const std::filesystem::path& input, std::string& error);

}  // namespace playthrough
