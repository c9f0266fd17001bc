// One line for every frame the running game shows, written to a file as it
// goes, so that a measured play can be read back from the program a player
// runs: "<frame> <screen> <cpu_us> <faults> <wall_us>". `frame` is the frame
// step that showed it, counted from the first as a key file counts them;
// `screen` the scene on the screen, its first script's name without
// ".xml" ("-" before the first scene); `cpu_us` the main thread's CPU time
// in microseconds and `faults` its minor page faults, both from the previous
// shown frame's end (the first frame step's start for the first) to this
// one's, the writing of the line left out; `wall_us` the real time in
// microseconds over the same span, the writing included, so that the lines'
// wall times add up to the play's. A game reset's frame step shows nothing
// and gets no line: the scene's load counts in the frame that then shows the
// scene, which shares the frame period with it.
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

    File out_;
    std::filesystem::path path_;
    bool counting_ = false;
    double cpuMs_ = 0;
    std::uint64_t faults_ = 0;
    // When the last shown frame ended (the first step's start before it).
    double wallMs_ = 0;
    std::uint32_t presented_ = 0;
    std::string screen_ = "-";
    // The scene queued for the next game reset, once seen.
    std::string queued_;
};
