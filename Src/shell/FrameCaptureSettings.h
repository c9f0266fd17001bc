// The frame-capture switches of the environment: VORLY_CAPTURE=N[,N...]
// names the frame steps whose pictures to save, VORLY_CAPTURE_DIR the
// folder (else the game folder), VORLY_CAPTURE_EXIT=1 closes the main window
// once the last one is saved.
// A relative VORLY_CAPTURE_DIR is taken from the folder the program was
// started in, as the command line that named it meant.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The frame numbers of a VORLY_CAPTURE value; a value that is not a number
// from 1 to 4294967295 is left out and named in `bad`.
std::vector<std::uint32_t> parseCaptureFrames(const std::string& text, std::vector<std::string>& bad);
// Notes the folder the program was started in, before it enters the game
// folder; the current folder when never noted.
void noteStartFolder(const std::filesystem::path& folder);
// A file or folder an environment variable names, relative to the folder the
// program was started in (an absolute one as it is).
std::filesystem::path fromStartFolder(const std::string& named);
// Reads the variables and hands the request to graphics; a bad value gets
// one stderr line and is ignored. Nothing without VORLY_CAPTURE.
void installFrameCaptureFromEnvironment();
