// Frame capture on the recording device: render target 0 read back rows top
// first, and the PNG bytes decoded again (RGB: every picture is opaque).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <utility>

#include "graphics/FrameCapture.h"
#include "graphics/FrameCaptureSchedule.h"
#include "graphics/GfxTestSupport.h"
#include "platform/gfx/D3DXImage.h"
#include "platform/gfx/PngWriter.h"
#include "support/PngPicture.h"
#include "support/TestSupport.h"

namespace {
class FrameCapture : public GfxTest {};
}  // namespace

TEST_F(FrameCapture, TargetZeroRowsTopFirstAndItsPng) {
    created();
    // The top half one colour, the bottom half another; X8R8G8B8 keeps no alpha.
    const D3DRECT top{0, 0, 640, 240}, bottom{0, 240, 640, 480};
    ASSERT_EQ(device().clear(1, &top, D3DCLEAR_TARGET, 0x00112233, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device().clear(1, &bottom, D3DCLEAR_TARGET, 0x80445566, 1.0f, 0), D3D_OK);
    FramePicture picture;
    ASSERT_EQ(captureFrame(g_d3dDevice, picture), S_OK);
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 480u);
    EXPECT_EQ(picture.at(5, 3) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(picture.at(600, 400) & 0xFFFFFF, 0x445566u);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(encodeFramePng(picture, png));
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[25], 2);  // colour type 2: RGB
    GfxTexture* made = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(g_d3dDevice, png.data(), std::uint32_t(png.size()), 0, 0, 1, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 2, 2, 0, nullptr, nullptr, &made),
              D3D_OK);
    auto texture = GfxRef<GfxTexture>::adopt(made);
    std::vector<std::uint32_t> argb;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(readTextureLevel(texture.get(), 0, argb, w, h), D3D_OK);
    ASSERT_EQ(argb.size(), 640u * 480u);
    // RGB whatever the target's alpha: the picture reads back opaque.
    EXPECT_EQ(argb[3 * 640 + 5], 0xFF112233u);
    EXPECT_EQ(argb[400 * 640 + 600], 0xFF445566u);
    // Without a device nothing is read and the picture is empty.
    EXPECT_EQ(captureFrame(nullptr, picture), E_FAIL);
    EXPECT_TRUE(picture.argb.empty());
}

namespace {
// Width, height and colour type of a PNG's header.
std::array<std::uint32_t, 3> pngHeader(const std::vector<std::uint8_t>& png) {
    auto word = [&png](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    if (png.size() < 26) return {0, 0, 0};
    return {word(16), word(20), png[25]};
}
}  // namespace

// Frames asked for by frame step are saved as RGB pictures of the back
// buffer. A step that shows nothing, one a fast-forwarded replay skips or a
// game reset's (which presents nothing), is saved from the next step that
// shows a picture, under its own number; the callback runs once, after the
// last; a folder that cannot be written only costs a line.
TEST_F(FrameCapture, ScheduledFramesAreSavedByFrameStep) {
    created();
    const std::filesystem::path folder = log.root().path() / "shots";
    std::filesystem::create_directories(folder);
    int closed = 0;
    setFrameCaptureRequest({{3, 2, 6, 4, 3}, folder, [&closed] { ++closed; }});
    const D3DRECT all{0, 0, 640, 480};
    // A frame step: the shell notes its number, and a step that draws ends
    // in presentFrame's capture.
    auto step = [this, &all](std::uint32_t number, bool presents, bool skipped, std::uint32_t colour) {
        noteFrameStep(number);
        if (!presents) return;
        ASSERT_EQ(device().clear(1, &all, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        captureDueFrames(skipped);
    };
    testing::internal::CaptureStderr();
    step(1, true, false, 0x00102030);
    step(2, true, true, 0x00102030);  // skipped: kept for the next picture
    EXPECT_FALSE(std::filesystem::exists(folder / "frame-2.png"));
    step(3, true, false, 0x00102030);
    EXPECT_EQ(closed, 0);
    step(4, false, false, 0);  // a game reset's step presents nothing
    step(5, true, false, 0x00405060);
    step(6, true, false, 0x00708090);
    step(7, true, false, 0x00A0B0C0);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "saved frame-2.png 640x480\nsaved frame-3.png 640x480\nsaved frame-4.png 640x480\n"
                     "saved frame-6.png 640x480\n");
    EXPECT_EQ(closed, 1);
    // Each file holds the picture it was saved from: the reset's step the
    // one the step after it drew.
    const std::pair<const char*, std::uint32_t> saved[] = {
        {"frame-2.png", 0x102030}, {"frame-3.png", 0x102030}, {"frame-4.png", 0x405060}, {"frame-6.png", 0x708090}};
    for (const auto& [name, colour] : saved) {
        const std::string file = readWholeFile(folder / name);
        const std::vector<std::uint8_t> png(file.begin(), file.end());
        EXPECT_EQ(pngHeader(png), (std::array<std::uint32_t, 3>{640, 480, 2})) << name;  // 2: RGB
        EXPECT_EQ(readPngPicture(folder / name).rgb(320, 240), colour) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "frame-5.png"));
    EXPECT_FALSE(log.logContains("frame-"));

    setFrameCaptureRequest({{1}, folder / "missing", nullptr});
    testing::internal::CaptureStderr();
    step(1, true, false, 0x00102030);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.rfind("cannot write ", 0), 0u) << failed;
    setFrameCaptureRequest({});
}
