// The bundled game's mix as a player hears it, mixed by the null sound
// device in the run's virtual time (the game paces itself to 60 frames a
// second). Each figure is the median RMS of the half-second windows of the
// mix (44100 Hz, 16-bit, both sides together) over a stretch of play:
// - the title's music once it has faded in: 1,100 to 2,200;
// - the stage's music alone (the play-through's keys, the effect channel at
//   level 0): the same band; with the effects, Z held all along, at least
//   1.25 times the music alone, so that the shots are heard over it;
// - over the whole play, bombs and misses included, no half-second window
//   reaches full scale;
// - the stage's music goes on under the result and fades out over its first
//   150 frames (2.5 s), a tenth of a second at a time; under the continue
//   screen it goes on 9 to 15 dB below its level in the stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "objects/BulletObjectManager.h"
#include "objects/SelectableObjectManager.h"
#include "shell/BundledGameCopy.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

constexpr double kBandLow = 1100.0;
constexpr double kBandHigh = 2200.0;
constexpr double kShotsOverMusic = 1.25;
// One frame of play in the mix: 44100 / 60 stereo sample frames.
constexpr std::size_t kFrameSamples = 1470;
// Half a second of the mix: 22050 stereo sample frames.
constexpr std::size_t kWindowSamples = 30 * kFrameSamples;
// A tenth of a second: six frames.
constexpr std::size_t kTenthSamples = 6 * kFrameSamples;

struct MixWindow {
    double rms = 0.0;
    int peak = 0;
};

// The windows of `samples` samples of the mix that lie wholly within the
// frames [first, last), half a second each unless asked.
std::vector<MixWindow> halfSecondWindows(const std::vector<std::int16_t>& mix, std::uint32_t first,
                                         std::uint32_t last, std::size_t samples = kWindowSamples) {
    std::vector<MixWindow> windows;
    const std::size_t end = std::min(mix.size(), std::size_t{last} * kFrameSamples);
    for (std::size_t at = std::size_t{first} * kFrameSamples; at + samples <= end; at += samples) {
        double sum = 0.0;
        MixWindow window;
        for (std::size_t i = at; i < at + samples; ++i) {
            sum += double(mix[i]) * double(mix[i]);
            window.peak = std::max(window.peak, std::abs(int(mix[i])));
        }
        window.rms = std::sqrt(sum / double(samples));
        windows.push_back(window);
    }
    return windows;
}

double medianRms(std::vector<MixWindow> windows) {
    if (windows.empty()) return 0.0;
    const auto middle = windows.begin() + std::ptrdiff_t(windows.size() / 2);
    std::nth_element(windows.begin(), middle, windows.end(),
                     [](const MixWindow& a, const MixWindow& b) { return a.rms < b.rms; });
    return middle->rms;
}

// Runs the game with its mix kept; the mix must span the frames run at 60
// a second, or the windows would not fall where the frames say.
HeadlessRun::Result runWithMix(HeadlessRun& run, const InputScript& keys, std::uint32_t frames) {
    run.setKeepMix(true);
    HeadlessRun::Result result = run.run(keys, 0, frames);
    run.setKeepMix(false);
    const double perFrame = double(result.mix.size()) / double(std::max(result.frames, 1u));
    EXPECT_NEAR(perFrame, double(kFrameSamples), 0.01 * kFrameSamples);
    return result;
}

// Sets the effect channel of the run's game to level 0, so that its mix
// holds the music alone: a first short run leaves the settings file the
// program writes at its end, whose level is then changed.
void muteEffects(HeadlessRun& run) {
    run.run(InputScript(), 0, 1);
    const std::filesystem::path settings = run.folder() / "data/gameconfig.dat";
    std::string levels = readWholeFile(settings);
    ASSERT_EQ(levels.size(), 44u);
    // Eleven little-endian words: the music, effect and voice levels first.
    ASSERT_EQ(levels.substr(0, 12), std::string("\5\0\0\0\5\0\0\0\5\0\0\0", 12));
    levels[4] = '\0';
    writeText(settings, levels);
}

// The title, no key pressed: its music fades in over its first two seconds,
// then holds within the band over a whole turn of its 9.6-second loop.
TEST(BundledGameSoundBalance, TheTitleMusicFadesInToTheBand) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    const HeadlessRun::Result title = runWithMix(run, InputScript(), 780);

    const double settled = medianRms(halfSecondWindows(title.mix, 150, 780));
    EXPECT_GE(settled, kBandLow);
    EXPECT_LE(settled, kBandHigh);
    const std::vector<MixWindow> first = halfSecondWindows(title.mix, 0, 30);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_LT(first[0].rms, settled / 4) << "the music starts at its full level";
}

// The play-through twice: once with the effect channel at level 0 (the
// settings file says so), the music alone, over the stage's first half
// minute; once as set by default, the whole play: the title, the stage with
// its six bombs and one miss, the result, the name entry, saving the replay, the ranking and
// the title again. The shot button is held from the stage's first second
// on. The levels change nothing in the play: both runs trace the same
// frames.
TEST(BundledGameSoundBalance, TheStageMusicIsInTheBandTheShotsAreHeardOverItAndNothingReachesFullScale) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    muteEffects(run);
    ASSERT_FALSE(HasFatalFailure());
    const std::filesystem::path settings = run.folder() / "data/gameconfig.dat";

    const InputScript keys = playThroughInput();
    constexpr std::uint32_t kStageFrames = 1890;
    const HeadlessRun::Result musicAlone = runWithMix(run, keys, kStageFrames);
    ASSERT_FALSE(musicAlone.traceFrames.empty()) << "no stage was played";
    std::filesystem::remove(settings);
    // The input file's last key saves the replay at frame 4683; the ranking's
    // six seconds follow.
    run.setIdleLimit(0);
    std::size_t menuEntries = 0;
    run.setStepHooks(nullptr, [&menuEntries](std::uint32_t) {
        menuEntries = g_bulletObjectManager->getSelectableManager()->getSize();
        return true;
    });
    const HeadlessRun::Result withEffects = runWithMix(run, keys, 5111);
    run.setStepHooks(nullptr, nullptr);
    EXPECT_EQ(run.replaySlots(), std::vector<std::int32_t>{1});
    EXPECT_EQ(menuEntries, 6u) << "the title's menu is not back";
    const std::vector<std::string> stageFrames = frameLines(musicAlone.trace);
    const std::vector<std::string> fullFrames = frameLines(withEffects.trace);
    ASSERT_GE(fullFrames.size(), stageFrames.size());
    EXPECT_TRUE(std::equal(stageFrames.begin(), stageFrames.end(), fullFrames.begin()));

    // From a second and a half into the stage: the music is on and the
    // shots are flying.
    const std::uint32_t from = musicAlone.traceFrames.front() + 90;
    const double music = medianRms(halfSecondWindows(musicAlone.mix, from, kStageFrames));
    const double shots = medianRms(halfSecondWindows(withEffects.mix, from, kStageFrames));
    EXPECT_GE(music, kBandLow);
    EXPECT_LE(music, kBandHigh);
    EXPECT_GE(shots, kShotsOverMusic * music) << "music " << music;

    const std::vector<MixWindow> whole = halfSecondWindows(withEffects.mix, 0, withEffects.frames);
    EXPECT_GE(whole.size(), std::size_t{withEffects.frames / 30} - 1);
    const auto loudest = std::max_element(whole.begin(), whole.end(),
                                          [](const MixWindow& a, const MixWindow& b) { return a.peak < b.peak; });
    ASSERT_NE(loudest, whole.end());
    EXPECT_LT(loudest->peak, 32767) << "at half-second window " << loudest - whole.begin();
}

// The play-through's stage with the music alone, on through the result's
// first seconds: from the stage's last frame (the scene change stops every
// sound) the result's music starts at the stage's level and falls a tenth
// of a second at a time, never below half the tenth before, until it is
// a fiftieth of the stage's level; by the end of the fade it is gone. The
// continue screen, no key pressed, after its one-second fade and before its
// countdown ends: the music 9 to 15 dB under the stage's.
TEST(BundledGameSoundBalance, TheStageMusicFadesUnderTheResultAndGoesOnQuieterUnderTheContinueScreen) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    muteEffects(run);
    ASSERT_FALSE(HasFatalFailure());
    run.setIdleLimit(0);
    constexpr std::uint32_t kStageEnd = 4283;
    constexpr std::uint32_t kFadeFrames = 150;
    const HeadlessRun::Result play = runWithMix(run, playThroughInput(), kStageEnd + 10 + kFadeFrames);
    ASSERT_EQ(lastFrameLineStep(play), kStageEnd);
    const double stage = medianRms(halfSecondWindows(play.mix, kStageEnd - 600, kStageEnd));
    EXPECT_GE(stage, kBandLow);

    const std::vector<MixWindow> fade =
        halfSecondWindows(play.mix, kStageEnd + 1, kStageEnd + 1 + kFadeFrames, kTenthSamples);
    ASSERT_EQ(fade.size(), kFadeFrames / 6);
    EXPECT_GE(fade.front().rms, stage / 2) << "the result starts silent";
    for (std::size_t i = 1; i < fade.size() && fade[i - 1].rms >= stage / 50; ++i)
        EXPECT_GE(fade[i].rms, fade[i - 1].rms / 2) << "tenth " << i << " of the result";
    EXPECT_LT(fade.back().rms, stage / 50) << "the music does not fade out";

    BundledGameCopy lost({"continue.xml"});
    ASSERT_TRUE(lost.ok());
    HeadlessRun continueRun(lost.path());
    ASSERT_TRUE(continueRun.ok()) << continueRun.error();
    muteEffects(continueRun);
    ASSERT_FALSE(HasFatalFailure());
    const HeadlessRun::Result deciding = runWithMix(continueRun, InputScript(), 600);
    const double under = medianRms(halfSecondWindows(deciding.mix, 60, 600));
    ASSERT_GT(under, 0.0) << "the continue screen is silent";
    const double decibels = 20.0 * std::log10(stage / under);
    EXPECT_GE(decibels, 9.0);
    EXPECT_LE(decibels, 15.0);
}

}  // namespace
