// The figures of a play read from the game's frame report (VORLY_FRAME_REPORT:
// one line per shown frame, "<frame> <screen> <cpu_us> <faults>"), as the
// play-through benchmark gives them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace playthrough {

struct ShownFrame {
    std::uint32_t frame = 0;
    std::string screen;
    double cpuMs = 0;
    std::uint64_t faults = 0;
};

// One line of the report (without its line end); false when it is not one.
bool parseReportLine(const std::string& line, ShownFrame& shown);

// The frame over which a shown frame counts as slow.
inline constexpr double kSlowFrameMs = 8.0;

// Named figures of the shown frames from the title's first on (those before
// it are the start-up's): per screen, in the order the screens first show,
// "<screen>_frames", "_median_ms", "_p99_ms", "_max_ms", "_over_8ms" (its
// frames over 8 ms), "_faults_median" and "_faults_max" (minor page faults
// per frame); then "start_frame_ms" and "start_frame" (the first frame that
// shows `stage`; the stage's load is the frame before it, the old screen's),
// "max_frame_cpu_ms" and "max_frame" (the worst frame), "frames_over_8ms" (of
// them all). Empty, with why in `error`, when the title or the stage never
// showed.
using Figures = std::vector<std::pair<std::string, double>>;
Figures figuresOf(const std::vector<ShownFrame>& frames, const std::string& stage, std::string& error);

}  // namespace playthrough
