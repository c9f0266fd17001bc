// One line for every frame the running game shows, written to a file as it
// goes, so that a measured play can be read back from the program a player
// runs: "<frame> <screen> <cpu_us> <faults>". `frame` is the frame step
// that showed it, counted from the first as a key file counts them;
// `screen` the scene on the screen, its first script's name without
// ".xml" ("-" before the first scene); `cpu_us` the main thread's CPU time
// in microseconds and `faults` its minor page faults, both from the previous
// shown frame's end (the first frame step's start for the first) to this
// one's. A scene's load is done in a game reset's frame step, which shows the
// last frame's picture again: its line names the scene that picture is of.
// The first scene's load shows nothing (there is no picture yet) and counts
// in the scene's first frame. Writing a line is counted in neither.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/File.h"

class FrameReport {
public:
    // Creates the file through the engine's file access; false with why not.
    bool open(const std::filesystem::path& path, std::string& error);
    // Around each frame step of the message loop, numbered from 0. A line
    // that cannot be written gets one stderr line and ends the report.
    void beforeStep(std::uint32_t frame);
    void afterStep(std::uint32_t frame);

private:
    void startCounting();
    // The line of the frame step `frame` when it showed a picture.
    void writeLine(std::uint32_t frame);

    File out_;
    std::filesystem::path path_;
    bool counting_ = false;
    double cpuMs_ = 0;
    std::uint64_t faults_ = 0;
    std::uint64_t shown_ = 0;
    std::string screen_ = "-";
    // The scene queued for the next game reset, once seen.
    std::string queued_;
};
