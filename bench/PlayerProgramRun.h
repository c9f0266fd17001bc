// The game's program run as a player runs it (its own window, pacing, sound
// device and swap, in a process of its own with the player's environment),
// fed a key file, with its frame report read as it is written.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FrameReportFigures.h"

namespace playthrough {

class PlayerProgramRun {
public:
    // What a run was asked to wait for: called with every shown frame as it
    // is read, answers true once the play is over.
    using PlayOver = std::function<bool(const std::vector<ShownFrame>& frames)>;

    // Runs `program` on `game`, fed the keys of `keys` (VORLY_PLAY_KEYS), its
    // report and output kept in `work`, until `over` answers true; then ends
    // it as a player closing the window does (SIGTERM) and waits for its end.
    // False with why in `error` when the program ended, stopped reporting
    // frames for a hang's length, gave a line that is no report line, showed
    // more than `maxFrames` frames first, or did not end with status 0.
    bool play(const std::filesystem::path& program, const std::filesystem::path& game,
              const std::filesystem::path& keys, const std::filesystem::path& work, std::uint32_t maxFrames,
              const PlayOver& over, std::string& error);

    // The shown frames read, in order.
    const std::vector<ShownFrame>& frames() const { return frames_; }
    // The program's peak resident memory while it played, in megabytes.
    double peakRssMb() const { return peakRssMb_; }

private:
    // Reads the lines added to the report since the last call; false with
    // why in `error` at a line that does not parse.
    bool readNewLines(std::string& error);
    void samplePeakRss(pid_t pid);

    std::filesystem::path report_;
    std::uint64_t readBytes_ = 0;
    std::string partial_;
    std::vector<ShownFrame> frames_;
    double peakRssMb_ = 0;
};

}  // namespace playthrough
