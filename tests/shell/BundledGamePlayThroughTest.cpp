// The bundled game played from start to end on the headless backends: the
// title's START leads to stage 1, which is recorded; after it the result,
// the name entry (the name goes into the local ranking and the score file),
// saving the replay into a slot from the replay list, the ranking, and the
// title again, whose QUIT ends the program with status 0; every scene loads
// without a complaint in the debug log; the saved replay, watched through
// the title's REPLAY entry and its list, and played back by the runner at
// 1x and at 8x, gives the same per-frame hashes as the recorded play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/Sprite.h"
#include "input/ReplayManager.h"
#include "objects/BulletObjectManager.h"
#include "objects/SelectableObjectManager.h"
#include "platform/gfx/RecordingDevice.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "shell/BundledGameCopy.h"
#include "shell/HeadlessRun.h"
#include "support/TestSupport.h"

namespace {

constexpr std::uint32_t kMaxFrames = 12000;
constexpr int kKeyUp = 0xC8;
constexpr int kKeyLeft = 0xCB;
constexpr int kKeyRight = 0xCD;
constexpr int kKeyDown = 0xD0;
constexpr int kKeyZ = 0x2C;
constexpr int kKeyC = 0x2E;
constexpr int kKeyEscape = 0x01;

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// A log of a whole run: no script complaint, no missing label, no failed
// load (a texture or sound file the scripts name), the release block
// complete.
void expectCleanLog(const std::string& log) {
    EXPECT_EQ(countOf(log, "不正"), 0u) << log;
    EXPECT_EQ(countOf(log, "FAILED"), 0u) << log;
    EXPECT_EQ(countOf(log, "Warning"), 0u) << log;
    EXPECT_EQ(countOf(log, "不明なタグ"), 0u) << log;
    EXPECT_EQ(countOf(log, "が見つかりません"), 0u) << log;
    // The release block at the end: every manager in its order, each with
    // its line (the loader threads' step says 停止, the other fifteen 開放).
    const std::string block =
        "全てのマネージャー及びオブジェクトの開放を行います...\n"
        "Bullet Manager を開放しました\n"
        "DirectSound Manager を開放しました\n"
        "Sprite Manager を開放しました\n"
        "Particle Manager を開放しました\n"
        "BoardMesh Manager を開放しました\n"
        "Texture Manager を開放しました\n"
        "Direct3D Manager を開放しました\n"
        "DirectInput Manager を開放しました\n"
        "非同期 XML 読み込みを停止しました\n"
        "XML Manager を開放しました\n"
        "Network Manager を開放しました\n"
        "GameInfo Manager を開放しました\n"
        "Replay Manager を開放しました\n"
        "SystemInfo Manager を開放しました\n"
        "Frame Manager を開放しました\n"
        "Archive Manager を開放しました\n"
        "開放処理が終了しました\n";
    ASSERT_GE(log.size(), block.size());
    EXPECT_EQ(log.substr(log.size() - block.size()), block);
    EXPECT_EQ(countOf(log, "を開放しました"), 15u);
}

// How many times stage 1 started: its frame 0 lines.
std::ptrdiff_t stageStarts(const std::vector<std::string>& frames) {
    return std::count_if(frames.begin(), frames.end(),
                         [](const std::string& line) { return line.rfind("1 0 ", 0) == 0; });
}

// One key pressed for one frame, `at` frames after `base`.
void press(InputScript& script, std::uint32_t base, std::uint32_t at, int key) {
    script.add({base + at, base + at, {key}});
}

std::uint32_t bigEndianWord(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string littleEndianWord(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// The name and score of the best place of the ranking the game plays in
// (difficulty 0, pairing 0): in the score file, after its 16-byte header,
// the first entry begins with the name (two little-endian words of
// big-endian characters) and the score.
std::string bestRankingEntry(const HeadlessRun& run) {
    const std::string file = readWholeFile(run.folder() / "data/score.dat");
    return file.size() >= 28 ? file.substr(16, 12) : std::string();
}

// The one-second windows of a mix (44100 Hz stereo) whose peak reaches
// full scale, and how many windows there are.
struct FullScaleCount {
    std::size_t clipped = 0;
    std::size_t windows = 0;
};
FullScaleCount fullScaleSeconds(const std::vector<std::int16_t>& mix) {
    constexpr std::size_t kSecond = 44100 * 2;
    FullScaleCount count;
    for (std::size_t at = 0; at < mix.size(); at += kSecond, ++count.windows) {
        const auto end = mix.begin() + static_cast<std::ptrdiff_t>(std::min(mix.size(), at + kSecond));
        count.clipped += std::any_of(mix.begin() + static_cast<std::ptrdiff_t>(at), end,
                                     [](std::int16_t v) { return v >= 32767 || v <= -32767; });
    }
    return count;
}

// The quads of a frame's sprite draws: their bounds and their first
// corner's colour.
struct DrawnQuad {
    float left, right, top, bottom;
    std::uint32_t color;
};
std::vector<DrawnQuad> drawnQuads(const std::vector<GfxFrameStep>& steps) {
    std::vector<DrawnQuad> quads;
    for (const GfxFrameStep& step : steps) {
        if (step.clear || step.stride != sizeof(SpriteVertex)) continue;
        const std::size_t count = step.vertices.size() / sizeof(SpriteVertex);
        for (std::size_t quad = 0; quad + 4 <= count; quad += 4) {
            SpriteVertex v[4];
            std::memcpy(v, step.vertices.data() + quad * sizeof(SpriteVertex), sizeof v);
            DrawnQuad drawn{v[0].x, v[0].x, v[0].y, v[0].y, v[0].color};
            for (const SpriteVertex& corner : v) {
                drawn.left = std::min(drawn.left, corner.x);
                drawn.right = std::max(drawn.right, corner.x);
                drawn.top = std::min(drawn.top, corner.y);
                drawn.bottom = std::max(drawn.bottom, corner.y);
            }
            quads.push_back(drawn);
        }
    }
    return quads;
}

TEST(BundledGamePlayThrough, TitleToStage1ToRankingAndBackRecordsAReplayThatPlaysBackAt1xAnd8x) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    run.setKeepMix(true);
    const HeadlessRun::Result recorded = run.run(playThroughInput(), 0, kMaxFrames);
    run.setKeepMix(false);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    EXPECT_LT(recorded.frames, kMaxFrames) << "the stage never ended";

    // The title and the whole stage, shots, bombs and misses, mixed without
    // a second at full scale.
    const FullScaleCount loud = fullScaleSeconds(recorded.mix);
    EXPECT_GE(loud.windows, recorded.frames / 60);
    EXPECT_EQ(loud.clipped, 0u) << "of " << loud.windows << " seconds";

    // Stage 1 was recorded for its whole length; nothing is saved before
    // the player picks a slot.
    const std::vector<std::string> frames = frameLines(recorded.trace);
    ASSERT_GE(frames.size(), 3400u);
    EXPECT_EQ(frames.front().substr(0, 4), "1 0 ");
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const std::string& l) { return l.rfind("1 ", 0) == 0; }));
    EXPECT_TRUE(run.replaySlots().empty());

    // The same play once more, on through the scenes after the stage, with
    // the input file's keys timed from the stage's end (frame step 4293):
    // three seconds of result, then the name entry: A, Right and B, Up to
    // the last row, Left twice round to OK; the replay list in saving mode:
    // slot 1; six seconds of ranking; at the title Up wraps round to QUIT,
    // which ends the program with status 0, so the title did come back.
    // (The program ends its own process: the run goes to a child process.)
    const std::uint32_t stageEnd = lastFrameLineStep(recorded);
    EXPECT_EQ(stageEnd, 4293u) << "the name entry keys of the input file are timed from this end";
    InputScript whole = playThroughInput();
    press(whole, stageEnd, 820, kKeyUp);
    press(whole, stageEnd, 840, kKeyZ);
    GTEST_FLAG_SET(death_test_style, "fast");
    run.setIdleLimit(0);
    EXPECT_EXIT(run.run(whole, 0, stageEnd + 1200), ::testing::ExitedWithCode(0), "");
    run.setIdleLimit(120);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));

    // The replay went into slot 1 under the name typed, with the stage's
    // score; the ranking's best place holds that name with that score.
    ASSERT_EQ(run.replaySlots(), std::vector<std::int32_t>{1});
    const std::string replay = readWholeFile(run.folder() / "replay/replay1.rpy");
    ASSERT_GE(replay.size(), 28u);
    EXPECT_EQ(replay.substr(20, 8), "AB      ");
    const std::uint32_t score = bigEndianWord(replay, 12);
    EXPECT_GT(score, 0u);
    EXPECT_EQ(bestRankingEntry(run), "  BA    " + littleEndianWord(score));

    // REPLAY at the title opens the list; slot 1 plays back, with Right (the
    // speed-up key) pressed over and over; the slot is not saved again while
    // it is watched.
    const auto saved = std::filesystem::last_write_time(run.folder() / "replay/replay1.rpy");
    InputScript watch;
    press(watch, 0, 15, kKeyDown);
    press(watch, 0, 25, kKeyDown);
    press(watch, 0, 35, kKeyZ);
    press(watch, 0, 70, kKeyZ);
    for (std::uint32_t at = 90; at < 120; at += 2) press(watch, 0, at, kKeyRight);
    EXPECT_EQ(frameLines(run.run(watch, 0, kMaxFrames).trace), frames);
    EXPECT_EQ(std::filesystem::last_write_time(run.folder() / "replay/replay1.rpy"), saved);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));

    // The replay selected by the runner at 1x and at 8x (Right pressed every
    // other frame of the stage's first second climbs to the top speed), and
    // played back through the configuration's "replay" setting: the title
    // sees the play back switched on and starts it at once, no key pressed.
    // A START pressed live at the title's time changes nothing: the stage's
    // keys come from the replay.
    InputScript start;
    start.add({30, 31, {kKeyZ}});
    const HeadlessRun::Result normal = run.run(start, 1, kMaxFrames);
    EXPECT_EQ(frameLines(normal.trace), frames);
    InputScript fast = start;
    for (std::uint32_t frame = 40; frame < 100; frame += 2) fast.add({frame, frame, {kKeyRight}});
    const HeadlessRun::Result quick = run.run(fast, 1, kMaxFrames);
    EXPECT_EQ(frameLines(quick.trace), frames);
    EXPECT_EQ(hashTrace(quick.trace), hashTrace(recorded.trace));
    ASSERT_TRUE(run.setReplaySetting(1)) << run.error();
    EXPECT_EQ(frameLines(run.run(InputScript(), 0, kMaxFrames).trace), frames);
    ASSERT_TRUE(run.setReplaySetting(0)) << run.error();
}

// The alpha of a text box of a frame's draws: the quad of that size
// centred there; -1 when none is drawn.
int textBoxAlpha(const std::vector<GfxFrameStep>& steps, float width, float height, float x, float y) {
    const auto near = [](float value, float expected) { return std::abs(value - expected) < 1.0f; };
    for (const DrawnQuad& quad : drawnQuads(steps))
        if (near(quad.right - quad.left, width) && near(quad.bottom - quad.top, height) &&
            near((quad.left + quad.right) / 2, x) && near((quad.top + quad.bottom) / 2, y))
            return static_cast<int>(quad.color >> 24);
    return -1;
}

// The alpha of the ranking's cleared mark in a frame's draws: its 256 x 24
// text box, centred at (328, 456).
int clearedMarkAlpha(const std::vector<GfxFrameStep>& steps) { return textBoxAlpha(steps, 256, 24, 328, 456); }

// The play-through clears stage 1; the ranking after it, and the ranking
// opened again from the title (Down three times, Z), show "STAGE 1
// CLEARED" on every frame they draw it.
TEST(BundledGamePlayThrough, TheRankingMarksStage1ClearedAfterThePlayAndWhenOpenedFromTheTitle) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    run.setIdleLimit(0);
    // The ranking after the play ends by frame step 5113 (see above).
    constexpr std::uint32_t kTitleAgain = 5121;
    InputScript keys = playThroughInput();
    for (std::uint32_t at : {0u, 10u, 20u}) press(keys, kTitleAgain, at, kKeyDown);
    press(keys, kTitleAgain, 30, kKeyZ);
    struct Marks {
        std::uint32_t shown = 0, hidden = 0;
    } marks[2];
    run.setFrameObserver([&marks](std::uint32_t frame, RecordingBackend& gfx) {
        const int alpha = clearedMarkAlpha(gfx.takeFrameSteps());
        gfx.keepFrameSteps = true;
        Marks& opening = marks[frame < kTitleAgain ? 0 : 1];
        opening.shown += alpha == 255;
        opening.hidden += alpha >= 0 && alpha < 255;
    });
    run.run(keys, 0, kTitleAgain + 330);
    run.setFrameObserver(nullptr);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "after the play" : "from the title");
        EXPECT_GE(marks[opening].shown, 250u);
        EXPECT_EQ(marks[opening].hidden, 0u);
    }
}

// The title's OPTIONS picked (Down four times, Z): the options' first line,
// BGM VOLUME, is under the cursor from frame 66 on (the title's choice
// waits ten frames for its chime).
InputScript optionsKeys() {
    InputScript keys;
    for (std::uint32_t at : {15u, 25u, 35u, 45u}) press(keys, 0, at, kKeyDown);
    press(keys, 0, 55, kKeyZ);
    return keys;
}

// The music, effect and voice levels in the settings file the program
// writes at its end: the first three of its eleven little-endian words
// ("" when the file is not 44 bytes).
std::string volumeLevels(const HeadlessRun& run) {
    const std::string settings = readWholeFile(run.folder() / "data/gameconfig.dat");
    return settings.size() == 44 ? settings.substr(0, 12) : std::string();
}

// OPTIONS from the title: Z on BGM VOLUME turns the level from 5 round to 0;
// on PAD SHOT the next button pressed (C, the keyboard's button 2) is
// taken for the shot; BACK saves the button map and returns to the title.
// The volume is in the settings file the program writes at its end, the
// button in the key file.
TEST(BundledGamePlayThrough, OptionsKeepTheVolumeAndTheShotButtonInTheirFiles) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    InputScript keys = optionsKeys();
    press(keys, 0, 80, kKeyZ);
    for (std::uint32_t at : {100u, 110u, 120u}) press(keys, 0, at, kKeyDown);
    press(keys, 0, 130, kKeyZ);
    press(keys, 0, 150, kKeyC);
    for (std::uint32_t at : {180u, 190u, 200u, 210u}) press(keys, 0, at, kKeyDown);
    press(keys, 0, 220, kKeyZ);
    run.run(keys, 0, 300);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));

    EXPECT_EQ(volumeLevels(run), std::string("\0\0\0\0\5\0\0\0\5\0\0\0", 12));
    // The joystick name field (260 bytes), then the 16-entry map: the
    // directions, then virtual buttons 0 to 11 from entry 4.
    const std::string keyFile = readWholeFile(run.folder() / "data/keyconfig.dat");
    ASSERT_EQ(keyFile.size(), 280u);
    EXPECT_EQ(keyFile.substr(260, 8), std::string("\x64\x65\x66\x67\x02\x01\x02\x03", 8));
}

// OPTIONS from the title: on a volume line Left and Right step its level
// by one within 0 to 5 and leave the cursor on the line, and Z still goes
// round. Music: Z (5 round to 0), Right three times, then Left and Z in the
// same frame (the step is taken, nothing is decided): 2. Effects (Down):
// Left six times, down to 0 and no lower, then Right: 1. Voices (Down):
// Right, no higher than 5, Left, Left, then Z: 4. The settings file the
// program writes at its end keeps the three levels.
TEST(BundledGamePlayThrough, OptionsLeftAndRightStepTheVolumeOfTheLineUnderTheCursor) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    InputScript keys = optionsKeys();
    press(keys, 0, 80, kKeyZ);
    for (std::uint32_t at : {100u, 110u, 120u}) press(keys, 0, at, kKeyRight);
    keys.add({130, 130, {kKeyLeft, kKeyZ}});
    press(keys, 0, 140, kKeyDown);
    for (std::uint32_t at : {150u, 160u, 170u, 180u, 190u, 200u}) press(keys, 0, at, kKeyLeft);
    press(keys, 0, 210, kKeyRight);
    press(keys, 0, 220, kKeyDown);
    press(keys, 0, 230, kKeyRight);
    for (std::uint32_t at : {240u, 250u}) press(keys, 0, at, kKeyLeft);
    press(keys, 0, 260, kKeyZ);
    run.run(keys, 0, 300);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    EXPECT_EQ(volumeLevels(run), std::string("\2\0\0\0\1\0\0\0\4\0\0\0", 12));
}

// The ranking stays six seconds, then the title comes; Z brings the title
// once its chime has played (ten frames), but only after the ranking's
// first second. The title is there when the menu holds its six entries.
TEST(BundledGamePlayThrough, ZLeavesTheRankingForTheTitleAfterItsFirstSecond) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> zPresses;
        std::uint32_t earliest, latest;
    };
    const Case cases[] = {
        {"no key", {}, 360, 370},
        {"Z in the first second", {30}, 360, 370},
        {"Z after it", {30, 100}, 110, 116},
    };
    BundledGameCopy ranking({"ranking.xml"});
    ASSERT_TRUE(ranking.ok());
    HeadlessRun run(ranking.path());
    ASSERT_TRUE(run.ok()) << run.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputScript keys;
        for (std::uint32_t at : c.zPresses) press(keys, 0, at, kKeyZ);
        std::uint32_t titleAt = 0;
        run.setStepHooks(nullptr, [&titleAt](std::uint32_t frame) {
            const SelectableObjectManager* menu = g_bulletObjectManager->getSelectableManager();
            if (titleAt == 0 && menu->getSize() == 6) titleAt = frame;
            return true;
        });
        run.run(keys, 0, 400);
        run.setStepHooks(nullptr, nullptr);
        EXPECT_GE(titleAt, c.earliest);
        EXPECT_LE(titleAt, c.latest);
        expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    }
}

// PRACTICE at the title (Down, Z), then Esc, Down and Z early in stage 1:
// RETRY from the pause menu.
InputScript practiceWithRetry() {
    InputScript practice;
    press(practice, 0, 15, kKeyDown);
    press(practice, 0, 30, kKeyZ);
    press(practice, 0, 50, kKeyEscape);
    press(practice, 0, 58, kKeyDown);
    press(practice, 0, 66, kKeyZ);
    return practice;
}

// PRACTICE from the title plays stage 1; Esc, Down and Z early in it pick
// RETRY from the pause menu, which starts the stage again from the same
// first frame. With no keys after that the ships run out: the continue
// screen counts down, the result goes straight back to the title: no name
// entry, nothing in the ranking, no replay saved. The program writes its
// score file at the end only when it is no longer in practice, so the file
// shows the title did take practice off.
TEST(BundledGamePlayThrough, PracticePlaysStage1OutsideTheRankingAndRetriesFromThePauseMenu) {
    const InputScript practice = practiceWithRetry();
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    // Long enough for the continue screen's ten seconds and the result.
    run.setIdleLimit(1500);
    const HeadlessRun::Result played = run.run(practice, 0, kMaxFrames);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    const std::vector<std::string> frames = frameLines(played.trace);
    std::vector<std::string> firstFrames;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(firstFrames),
                 [](const std::string& line) { return line.rfind("1 0 ", 0) == 0; });
    ASSERT_EQ(firstFrames.size(), 2u);
    EXPECT_EQ(firstFrames[0], firstFrames[1]);
    EXPECT_TRUE(run.replaySlots().empty());
    EXPECT_EQ(bestRankingEntry(run), "ANON  EM" + littleEndianWord(0));
}

// The pause menu opens at RESUME every time: opened, moved to RETRY and
// closed with Esc, then opened again, Down and Z pick RETRY (not TITLE), so
// the stage starts again from its first frame.
TEST(BundledGamePlayThrough, ThePauseMenuOpensAtResumeEveryTime) {
    InputScript keys;
    press(keys, 0, 15, kKeyDown);
    press(keys, 0, 30, kKeyZ);
    for (std::uint32_t at : {50u, 66u, 74u}) press(keys, 0, at, kKeyEscape);
    for (std::uint32_t at : {58u, 82u}) press(keys, 0, at, kKeyDown);
    press(keys, 0, 90, kKeyZ);
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    const std::vector<std::string> frames = frameLines(run.run(keys, 0, 150).trace);
    EXPECT_EQ(stageStarts(frames), 2);
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
}

// A keyboard map of 16 bytes of 0xFF names no key: every button falls back
// to its fixed key, so Z still picks PRACTICE and decides, and Esc still
// pauses (RETRY starts the stage again), and the log names the file.
TEST(BundledGamePlayThrough, ADamagedKeyboardMapStillStartsAndPausesTheGame) {
    const InputScript practice = practiceWithRetry();
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    std::filesystem::create_directories(run.folder() / "data");
    std::ofstream(run.folder() / "data/keyboardconfig.dat", std::ios::binary) << std::string(16, '\xFF');
    const HeadlessRun::Result played = run.run(practice, 0, 150);
    const std::vector<std::string> frames = frameLines(played.trace);
    EXPECT_EQ(stageStarts(frames), 2);
    EXPECT_EQ(countOf(readWholeFile(run.folder() / "debug.txt"), "data\\keyboardconfig.dat の "), 6u);
}

// The player name in the score file the program writes at its end: two
// little-endian words of big-endian characters, followed by the reached
// stages (36 bytes), the endings (32) and three maps of 128 flag words.
std::string playerNameInScoreFile(const HeadlessRun& run) {
    const std::string file = readWholeFile(run.folder() / "data/score.dat");
    constexpr std::size_t kFromEnd = 8 + 36 + 32 + 3 * 128 * 4;
    return file.size() >= kFromEnd + 16 ? file.substr(file.size() - kFromEnd, 8) : std::string();
}

// The continue screen the stage loads when the last life is lost: YES plays
// stage 1 again at once; NO, and ten seconds without a choice, end the game:
// the result, then the name entry (Z there types an A).
TEST(BundledGamePlayThrough, TheContinueScreenRestartsTheStageOrEndsTheGame) {
    BundledGameCopy continueScreen({"continue.xml"});
    ASSERT_TRUE(continueScreen.ok());
    HeadlessRun run(continueScreen.path());
    ASSERT_TRUE(run.ok()) << run.error();

    InputScript yes;
    press(yes, 0, 60, kKeyZ);
    const std::vector<std::string> restarted = frameLines(run.run(yes, 0, 200).trace);
    ASSERT_FALSE(restarted.empty());
    EXPECT_EQ(restarted.front().substr(0, 4), "1 0 ");
    expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    EXPECT_EQ(playerNameInScoreFile(run), "ANON  EM");

    // NO at frame 60, or no choice (the countdown ends at frame 600).
    for (const std::uint32_t end : {60u, 600u}) {
        InputScript no;
        if (end == 60) {
            press(no, 0, 40, kKeyDown);
            press(no, 0, end, kKeyZ);
        }
        // Three seconds of result, then the name entry.
        const std::uint32_t names = end + 200;
        press(no, names, 20, kKeyZ);
        const HeadlessRun::Result ended = run.run(no, 0, names + 60);
        EXPECT_TRUE(frameLines(ended.trace).empty()) << end;
        EXPECT_EQ(playerNameInScoreFile(run), std::string("   A    ", 8)) << end;
        expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
        std::filesystem::remove(run.folder() / "data/score.dat");
    }
}

// The lost game of lost.txt (START, no key until the ships run out, NO,
// the name entry, slot 1), recorded until its replay is saved, then watched
// from the program's start (the configuration's "replay" setting) with no
// key at 1x, and with a viewer's keys (viewer.txt: Z over and over, X, the
// speed keys up to 8x, a pause): both play what was recorded, end on the
// score the replay saved, offer no continue (its YES would start a live
// stage under the viewer's Z), and go back to the replay list within the
// result's three seconds and a little after the stage's last frame.
TEST(BundledGamePlayThrough, ALostGamesReplayWatchedToItsEndGoesBackToTheReplayListWhateverTheViewerPresses) {
    HeadlessRun run(bundledGameFolder());
    ASSERT_TRUE(run.ok()) << run.error();
    run.setIdleLimit(0);
    run.setStopWhenSaved(true);
    const HeadlessRun::Result recorded = run.run(playThroughKeys("lost.txt"), 0, 2000);
    run.setStopWhenSaved(false);
    ASSERT_EQ(recorded.savedSlot, 1) << "the lost game saved no replay";
    const std::vector<std::string> frames = frameLines(recorded.trace);
    ASSERT_GE(frames.size(), 900u);
    const std::string replay = readWholeFile(run.folder() / "replay/replay1.rpy");
    ASSERT_GE(replay.size(), 16u);
    const std::uint32_t savedScore = bigEndianWord(replay, 12);
    EXPECT_GT(savedScore, 0u);

    struct Case {
        const char* what;
        InputScript keys;
        std::int32_t topSpeed;
    };
    const Case cases[] = {
        {"no key, at 1x", InputScript(), 1},
        {"the viewer's keys, up to 8x", playThroughKeys("viewer.txt"), 8},
    };
    // The replay list's four slots and BACK.
    constexpr std::size_t kListEntries = 5;
    constexpr std::size_t kContinueEntries = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t listAt = 0, endScore = 0;
        std::int32_t topSpeed = 0;
        bool continueOffered = false;
        run.setStepHooks(nullptr, [&](std::uint32_t frame) {
            const std::size_t entries = g_bulletObjectManager->getSelectableManager()->getSize();
            continueOffered |= entries == kContinueEntries;
            if (g_replayManager->isActive()) endScore = g_gameInfo->getScore();
            topSpeed = std::max(topSpeed, g_replayManager->getReplaySpeed());
            if (entries != kListEntries) return true;
            listAt = frame;
            return false;
        });
        const HeadlessRun::Result watched = run.run(c.keys, 1, 2000);
        run.setStepHooks(nullptr, nullptr);
        EXPECT_EQ(frameLines(watched.trace), frames);
        EXPECT_EQ(endScore, savedScore);
        EXPECT_EQ(topSpeed, c.topSpeed);
        EXPECT_FALSE(continueOffered);
        ASSERT_NE(listAt, 0u) << "the replay list did not come back";
        EXPECT_LE(listAt, lastFrameLineStep(watched) + 300);
        expectCleanLog(readWholeFile(run.folder() / "debug.txt"));
    }
}

// A game lost without a continue (lost.txt) and one continued once
// (continued.txt): a replay holds one credit, so after a continue the result
// says "CONTINUED - NO REPLAY" (its 480 x 32 text box centred at (320,
// 360)) and the name entry goes straight on to the ranking, saving nothing;
// the lost game's result hides the line and the replay list saves it into
// slot 1. Either way the ranking takes the score (a continue adds 1 to it).
// Back at the title, REPLAY, Down and Z watch slot 2 (the play-through's
// replay): its stage starts from the score it was recorded from, 0, with
// no continue of the play before added to it.
TEST(BundledGamePlayThrough, AContinuedGameKeepsNoReplayAndItsResultSaysSo) {
    struct Case {
        const char* keys;
        bool continued;
        std::uint32_t titleAgain;  // the frame step the title is back by
        std::uint32_t score;
    };
    const Case cases[] = {
        {"lost.txt", false, 1720, 280},
        {"continued.txt", true, 2650, 561},
    };
    constexpr std::size_t kListEntries = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        HeadlessRun run(bundledGameFolder());
        ASSERT_TRUE(run.ok()) << run.error();
        std::filesystem::create_directories(run.folder() / "replay");
        std::filesystem::copy_file(std::filesystem::path(VORLY_FIXTURES) / "playthrough/replay1.rpy",
                                   run.folder() / "replay/replay2.rpy");
        run.setIdleLimit(0);
        InputScript keys = playThroughKeys(c.keys);
        press(keys, c.titleAgain, 0, kKeyDown);
        press(keys, c.titleAgain, 10, kKeyDown);
        press(keys, c.titleAgain, 20, kKeyZ);
        press(keys, c.titleAgain, 60, kKeyDown);
        press(keys, c.titleAgain, 70, kKeyZ);
        struct Seen {
            std::uint32_t noteShown = 0, noteHidden = 0, listFrames = 0;
            std::int64_t watchStartScore = -1;
        } seen;
        run.setFrameObserver([&seen](std::uint32_t, RecordingBackend& gfx) {
            const int alpha = textBoxAlpha(gfx.takeFrameSteps(), 480, 32, 320, 360);
            gfx.keepFrameSteps = true;
            seen.noteShown += alpha == 255;
            seen.noteHidden += alpha >= 0 && alpha < 255;
        });
        run.setStepHooks(nullptr, [&seen, &c](std::uint32_t frame) {
            if (frame < c.titleAgain)
                seen.listFrames += g_bulletObjectManager->getSelectableManager()->getSize() == kListEntries;
            if (frame < c.titleAgain || !g_replayManager->isActive()) return true;
            seen.watchStartScore = g_gameInfo->getScore();
            return false;
        });
        run.run(keys, 0, c.titleAgain + 200);
        run.setFrameObserver(nullptr);
        run.setStepHooks(nullptr, nullptr);
        expectCleanLog(readWholeFile(run.folder() / "debug.txt"));

        // The result's three seconds.
        EXPECT_GE(c.continued ? seen.noteShown : seen.noteHidden, 170u);
        EXPECT_EQ(c.continued ? seen.noteHidden : seen.noteShown, 0u);
        EXPECT_EQ(seen.listFrames > 0, !c.continued) << seen.listFrames << " frames of the replay list";
        EXPECT_EQ(std::filesystem::exists(run.folder() / "replay/replay1.rpy"), !c.continued);
        EXPECT_EQ(bestRankingEntry(run), std::string("   A    ", 8) + littleEndianWord(c.score));
        EXPECT_EQ(seen.watchStartScore, 0) << "slot 2 was not watched, or its score starts from another";
    }
}

// The letters of the name entry's grid drawn lit in a frame's draws: quads
// at least 60 wide (a letter's text is 64; the bar under the name is 24)
// in the lit colour of "letter_lit" and "letter_look".
int litLetters(const std::vector<GfxFrameStep>& steps) {
    constexpr std::uint32_t kLit = 0xFFFFFF78;
    int lit = 0;
    for (const DrawnQuad& quad : drawnQuads(steps)) lit += quad.color == kLit && quad.right - quad.left >= 60.0f;
    return lit;
}

// The name entry shows exactly one lit letter on every frame: A from the
// grid's first frame, before any key, and the letter under the cursor on
// the frame after each pick, when the grid is made again (Z picks A; Right,
// Z picks B; Down, Right, Z picks K).
TEST(BundledGamePlayThrough, TheNameEntryLightsOneLetterOnEveryFrame) {
    BundledGameCopy names({"nameentry.xml"});
    ASSERT_TRUE(names.ok());
    HeadlessRun run(names.path());
    ASSERT_TRUE(run.ok()) << run.error();
    InputScript keys;
    for (std::uint32_t at : {60u, 120u, 200u}) press(keys, 0, at, kKeyZ);
    for (std::uint32_t at : {90u, 170u}) press(keys, 0, at, kKeyRight);
    press(keys, 0, 150, kKeyDown);
    std::vector<int> lit;
    run.setFrameObserver([&lit](std::uint32_t, RecordingBackend& gfx) {
        lit.push_back(litLetters(gfx.takeFrameSteps()));
        gfx.keepFrameSteps = true;
    });
    run.run(keys, 0, 230);
    ASSERT_EQ(lit.size(), 230u);
    // Frame 0's draws were not kept.
    for (std::size_t frame = 1; frame < lit.size(); ++frame) EXPECT_EQ(lit[frame], 1) << "frame " << frame;
    EXPECT_EQ(playerNameInScoreFile(run), " KBA    ");
}

}  // namespace
