// The figures of a play read from the game's frame report (VORLY_FRAME_REPORT:
// one line per shown frame, "<frame> <screen> <cpu_us> <faults> <wall_us>"),
// as the play-through benchmark gives them. A game reset's frame step shows
// nothing and has no line: the scene's load counts in the CPU and wall time
// of the frame that then shows the scene.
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
    double wallMs = 0;
};

// One line of the report (without its line end); false when it is not one.
bool parseReportLine(const std::string& line, ShownFrame& shown);

// The frame over which a shown frame counts as slow.
inline constexpr double kSlowFrameMs = 8.0;
// A picture shown more than one and a half frame periods (of 60 a second)
// after the one before is late: the one before stayed on the screen for a
// frame more.
inline constexpr double kLateFrameMs = 1.5 * 1000.0 / 60.0;

// Named figures of the shown frames from the title's first on (those before
// it are the start-up's), by the main thread's CPU time unless named late:
// per screen, in the order the screens first show, "<screen>_frames",
// "_median_ms", "_p99_ms", "_max_ms", "_over_8ms" (its frames over 8 ms),
// "_first_ms" (its first frame, the scene's load included; the worst when
// the screen shows more than once), "_late" (its pictures shown late, by
// the wall time since the picture before), "_faults_median" and
// "_faults_max" (minor page faults per frame); then "start_frame_ms" and
// "start_frame" (the first frame that shows `stage`, the stage's load
// included), "max_frame_cpu_ms" and "max_frame" (the worst frame),
// "frames_over_8ms" and "frames_late" (of them all). Empty, with why in
// `error`, when the title or the stage never showed.
using Figures = std::vector<std::pair<std::string, double>>;
Figures figuresOf(const std::vector<ShownFrame>& frames, const std::string& stage, std::string& error);

}  // namespace playthrough
