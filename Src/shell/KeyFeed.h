// The keys a measured play is fed from a key file: held frame step by frame
// step on the SDL keyboard, as a player would hold them, so that the program
// a player runs can be played the same way every time.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/HeadlessRun.h"

class SdlInput;

class KeyFeed {
public:
    // The largest key file read: far more lines than a whole play holds.
    static constexpr std::uint64_t kMaxFileBytes = 1u << 20;

    // Reads the key file (InputScript's lines, frames counted from the first
    // frame step) through the engine's file access; false with why not.
    bool load(const std::filesystem::path& path, std::string& error);
    // Holds the keys of frame step `frame` on the keyboard, and no others.
    void holdFor(std::uint32_t frame, SdlInput& input) const;

private:
    InputScript keys_;
};
