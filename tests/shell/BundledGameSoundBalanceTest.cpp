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
#include <optional>
#include <string>
#include <utility>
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

// The channels whose level the settings file keeps, in its order.
enum class Channel { kMusic = 0, kEffects = 1 };

// Sets a channel of the run's game to level 0, so that its mix holds the
// other channels alone: a first short run leaves the settings file the
// program writes at its end, whose level is then changed.
void mute(HeadlessRun& run, Channel channel) {
    run.run(InputScript(), 0, 1);
    const std::filesystem::path settings = run.folder() / "data/gameconfig.dat";
    std::string levels = readWholeFile(settings);
    ASSERT_EQ(levels.size(), 44u);
    // Eleven little-endian words: the music, effect and voice levels first.
    ASSERT_EQ(levels.substr(0, 12), std::string("\5\0\0\0\5\0\0\0\5\0\0\0", 12));
    levels[4 * static_cast<std::size_t>(channel)] = '\0';
    writeText(settings, levels);
}
void muteEffects(HeadlessRun& run) { mute(run, Channel::kEffects); }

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
    // The input file's last key saves the replay at frame 4703; the ranking's
    // six seconds follow.
    run.setIdleLimit(0);
    std::size_t menuEntries = 0;
    run.setStepHooks(nullptr, [&menuEntries](std::uint32_t) {
        menuEntries = g_bulletObjectManager->getSelectableManager()->getSize();
        return true;
    });
    const HeadlessRun::Result withEffects = runWithMix(run, keys, 5141);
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
    constexpr std::uint32_t kStageEnd = 4293;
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

// From the first sound of the mix at or after frame `from` (as the mix
// counts frames: it may start a frame or two after the run's first step):
// how long it sounds, in seconds, before the first silence of 5 ms (0 when
// nothing sounds). Stereo samples, two a sample frame.
double soundingSeconds(const std::vector<std::int16_t>& mix, std::uint32_t from) {
    constexpr std::size_t kSilence = 2 * 44100 / 200;
    std::size_t onset = std::size_t{from} * kFrameSamples;
    while (onset < mix.size() && mix[onset] == 0) ++onset;
    if (onset >= mix.size()) return 0.0;
    std::size_t end = onset, quiet = 0;
    for (std::size_t at = onset; at < mix.size() && quiet < kSilence; ++at) {
        quiet = mix[at] == 0 ? quiet + 1 : 0;
        if (quiet == 0) end = at + 1;
    }
    return double(end - onset) / (2 * 44100.0);
}

// A menu choice's chime (se_decide, 150 ms; BACK and an empty slot of the
// replay list play se_cancel, 120 ms) is heard whole before the scene the
// choice leads to, since a scene change stops every sound. The music is
// at level 0, so the mix holds the effects alone; each choice comes once
// the cursor's tick (40 ms) has died away. The engine silences an effect
// 20 ms before its end by the clock, at the first frame step from then, so
// whole the chime sounds 129 to 146 ms: from its first sample the mix must
// sound at least 125 ms before the first silence (95 ms for se_cancel); a
// scene change in the frame after the choice leaves 16 ms of it. The scene after it starts its
// own sounds a frame after the change at the soonest, so a chime cut short
// shows as a short sound, not as one run on into the next.
TEST(BundledGameSoundBalance, AMenuChoicesChimeIsHeardWholeBeforeTheSceneChanges) {
    constexpr int kZ = 0x2C, kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB;
    struct Case {
        const char* what;
        const char* scene;  // the first scene; null: the title
        bool replayInSlot1;
        std::vector<std::pair<std::uint32_t, int>> keys;
        std::vector<std::uint32_t> choices;  // the frames of the chimed choices
        double least = 0.125;                // seconds each chime must sound
    };
    const Case cases[] = {
        {"title START", nullptr, false, {{55, kZ}}, {55}},
        {"title PRACTICE", nullptr, false, {{15, kDown}, {55, kZ}}, {55}},
        {"title REPLAY", nullptr, false, {{15, kDown}, {25, kDown}, {55, kZ}}, {55}},
        {"title RANKING", nullptr, false, {{15, kDown}, {25, kDown}, {35, kDown}, {55, kZ}}, {55}},
        {"title OPTIONS", nullptr, false, {{15, kDown}, {25, kDown}, {35, kDown}, {45, kDown}, {55, kZ}}, {55}},
        {"continue YES", "continue.xml", false, {{60, kZ}}, {60}},
        {"continue NO", "continue.xml", false, {{40, kDown}, {60, kZ}}, {60}},
        {"name entry OK, then a slot of the list to save in", "nameentry.xml", false,
         {{30, kUp}, {40, kLeft}, {60, kZ}, {120, kZ}}, {60, 120}},
        {"replay list, a slot to watch", "replays.xml", true, {{60, kZ}}, {60}},
        {"replay list, an empty slot", "replays.xml", false, {{60, kZ}}, {60}, 0.095},
        {"replay list BACK", "replays.xml", false, {{30, kUp}, {60, kZ}}, {60}, 0.095},
        {"ranking, Z to leave", "ranking.xml", false, {{100, kZ}}, {100}},
        {"options BACK", "options.xml", false, {{30, kUp}, {60, kZ}}, {60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<BundledGameCopy> copy;
        if (c.scene) {
            copy.emplace(std::initializer_list<const char*>{c.scene});
            ASSERT_TRUE(copy->ok());
            if (c.replayInSlot1) {
                std::filesystem::create_directories(copy->path() / "replay");
                std::filesystem::copy_file(std::filesystem::path(VORLY_FIXTURES) / "playthrough/replay1.rpy",
                                           copy->path() / "replay/replay1.rpy");
            }
        }
        HeadlessRun run(copy ? copy->path() : bundledGameFolder());
        ASSERT_TRUE(run.ok()) << run.error();
        mute(run, Channel::kMusic);
        ASSERT_FALSE(HasFatalFailure());
        InputScript keys;
        for (const auto& [frame, key] : c.keys) keys.add({frame, frame, {key}});
        run.setIdleLimit(0);
        run.setKeepMix(true);
        const HeadlessRun::Result played = run.run(keys, 0, c.choices.back() + 60);
        run.setKeepMix(false);
        // Five frames early: the cursor's last tick has died away by then.
        for (std::uint32_t choice : c.choices)
            EXPECT_GE(soundingSeconds(played.mix, choice - 5), c.least) << "the choice at frame " << choice;
    }
}

}  // namespace
