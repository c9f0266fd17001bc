/*
 * Turns the capture environment variables into one FrameCaptureRequest for graphics. The frame
 * numbers come from a comma list, the folder is resolved against the start folder, and the request
 * may close the main window after the last capture. noteStartFolder must run first for a relative
 * folder to mean the start folder.
 */
#include "shell/FrameCaptureSettings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "graphics/FrameCaptureSchedule.h"
#include "platform/Path.h"
#include "platform/Window.h"

std::vector<std::uint32_t> parseCaptureFrames(const std::string& text, std::vector<std::string>& bad) {
    std::vector<std::uint32_t> frames;
    std::size_t start = 0;
    // Uses <= so the text after the last comma is a token too: "5,,x" gives frames {5} and bad
    // {"", "x"}, and an empty value gives one bad empty token.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(start, end - start);
        std::uint32_t value = 0;
        const auto [rest, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        // from_chars also fails on a value above 32 bits or a leading sign or blank; any character
        // left unread counts as bad.
        if (token.empty() || error != std::errc() || rest != token.data() + token.size() || value == 0) {
            bad.push_back(token);
        } else {
            frames.push_back(value);
        }
        start = end + 1;
    }
    return frames;
}

namespace {
std::filesystem::path g_startFolder;
}  // namespace

void noteStartFolder(const std::filesystem::path& folder) { g_startFolder = folder; }

// operator/ keeps an absolute path as it is.
std::filesystem::path fromStartFolder(const std::string& named) { return g_startFolder / named; }

void installFrameCaptureFromEnvironment() {
    const char* frames = std::getenv("VORLY_CAPTURE");
    if (!frames) return;
    FrameCaptureRequest request;
    std::vector<std::string> bad;
    request.frames = parseCaptureFrames(frames, bad);
    for (const std::string& value : bad)
        std::fprintf(stderr, "VORLY_CAPTURE: \"%s\" is not a frame number (1 and above); ignored\n", value.c_str());
    const char* folder = std::getenv("VORLY_CAPTURE_DIR");
    request.folder = folder && *folder ? fromStartFolder(folder) : Path::root();
    if (const char* exit = std::getenv("VORLY_CAPTURE_EXIT"); exit && *exit) {
        const std::string value = exit;
        if (value == "1") {
            // Closed as a user closes it: the release path, then exit 0.
            request.afterLast = [] {
                if (Window* window = Window::instance()) window->postMessage(WM_CLOSE);
            };
        } else if (value != "0") {
            std::fprintf(stderr, "VORLY_CAPTURE_EXIT: \"%s\" is neither 0 nor 1; ignored\n", exit);
        }
    }
    // Without frames no request is made, even when the folder or exit switch was set.
    if (request.frames.empty()) return;
    setFrameCaptureRequest(std::move(request));
}
