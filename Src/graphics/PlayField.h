// The screen's virtual layout: a 640 x 480 screen whose play field is the
// column 140..500, and the effect target's 512 x 512 texture that the play
// field is copied from. The frame's viewports and the effect target's
// display sprite are all cut from these numbers.
#pragma once
#include <cstdint>

namespace playfield {

// The virtual screen every script coordinate is given in.
constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;

// The play field: the column of the screen the stage is drawn in.
constexpr std::int32_t kLeft = 140;
constexpr std::int32_t kWidth = 360;
constexpr std::int32_t kRight = kLeft + kWidth;  // 500

// The effect target's texture; the full view shows its first 512 x 480
// texels, the play-field view the texels under the play field.
constexpr std::int32_t kEffectTextureSize = 512;

// A span of virtual pixels as a fraction of the effect texture
// (140 -> 0.2734375, 360 -> 0.703125, 480 -> 0.9375).
constexpr float effectTexels(std::int32_t pixels) {
    return static_cast<float>(pixels) / static_cast<float>(kEffectTextureSize);
}

// The full-screen target's sprite starts at x 70 and spans 1.236 of its
// texture, so its 640 virtual columns end at 587.8.
constexpr std::int32_t kFullTargetLeft = 70;
constexpr float kFullTargetTexelSpan = 1.236f;

}  // namespace playfield
