/*
 * Keeps one capture request and walks its sorted frame list as frame steps pass.
 * setFrameCaptureRequest normalises and installs the list, noteFrameStep records the running step,
 * and captureDueFrames takes at most one picture per call and saves it under every due number.
 */
#include "graphics/FrameCaptureSchedule.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "graphics/D3DDevice.h"
#include "graphics/FrameCapture.h"
#include "platform/File.h"
#include "platform/gfx/PngWriter.h"

namespace {
FrameCaptureRequest g_request;
std::size_t g_next = 0;  // the first frame of the request not saved yet
std::uint32_t g_step = 0;  // the frame step running

void saveFrame(std::uint32_t number, const FramePicture& picture, const std::vector<std::uint8_t>& png) {
    const std::string name = "frame-" + std::to_string(number) + ".png";
    if (png.empty()) {
        std::fprintf(stderr, "cannot capture %s\n", name.c_str());
    } else if (const std::string why = File::writeOnDisk(g_request.folder / name, png.data(), png.size()); !why.empty()) {
        std::fprintf(stderr, "cannot write %s: %s\n", (g_request.folder / name).string().c_str(), why.c_str());
    } else {
        std::fprintf(stderr, "saved %s %ux%u\n", name.c_str(), picture.width, picture.height);
    }
}
}  // namespace

void setFrameCaptureRequest(FrameCaptureRequest request) {
    // Sorting and dropping duplicates lets g_next move only forward: {5,3,5} becomes {3,5}.
    std::sort(request.frames.begin(), request.frames.end());
    request.frames.erase(std::unique(request.frames.begin(), request.frames.end()), request.frames.end());
    g_request = std::move(request);
    g_next = 0;
}

void noteFrameStep(std::uint32_t step) { g_step = step; }

void captureDueFrames(bool skipped) {
    // Returns when all frames are saved, the next one is still ahead, or drawing is skipped. So
    // afterLast runs at most once per request, and never for an empty list.
    if (g_next >= g_request.frames.size() || g_request.frames[g_next] > g_step || skipped) return;
    FramePicture picture;
    std::vector<std::uint8_t> png;
    // A failed capture leaves png empty; the due frames are still consumed, and each is logged as
    // not captured.
    if (SUCCEEDED(captureFrame(g_d3dDevice, picture))) encodePngRgb(picture.width, picture.height,
                                                                    picture.argb.data(), png);
    // Every step asked for up to this one gets this picture (the ones before
    // it showed nothing).
    while (g_next < g_request.frames.size() && g_request.frames[g_next] <= g_step)
        saveFrame(g_request.frames[g_next++], picture, png);
    if (g_next == g_request.frames.size() && g_request.afterLast) g_request.afterLast();
}
