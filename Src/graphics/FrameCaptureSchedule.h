// Frames asked for by frame step, numbered as key files and the frame report
// number them, saved from the back buffer as "frame-N.png" (8-bit RGB,
// back-buffer size) into a folder as presentFrame reaches them: after the
// pacing wait, before Present. A step that shows nothing (a game reset's, or
// one whose drawing a fast-forwarded replay skips) is saved from the next
// step that shows a picture, under its own number. One stderr line per file;
// the debug log is not touched. When the last frame is saved, an optional
// callback runs (the shell closes its window).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct FrameCaptureRequest {
    std::vector<std::uint32_t> frames;  // frame steps, 1 and above
    std::filesystem::path folder;
    std::function<void()> afterLast;
};

// Replaces the request (an empty frame list switches capturing off).
void setFrameCaptureRequest(FrameCaptureRequest request);
// The frame step about to run (0 for the program's first); the shell notes
// it before each step.
void noteFrameStep(std::uint32_t step);
// Called by presentFrame; saves what is due by the noted frame step unless
// drawing is skipped on this frame.
void captureDueFrames(bool skipped);
