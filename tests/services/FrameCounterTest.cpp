/*
 * Exercises the frame counter's pacing, frame skipping, dropped-frame counting, rate, section
 * profiling, id-name table and per-play counters, each against fake peers and a fake or polling
 * clock. FrameCounterFixture installs the clock, a temporary root and a fresh configuration
 * record, and only then builds the counter over FakePeers. Tests change the record through
 * config() and the fakes' fields, then drive the counter through start(), waitNextFrame(),
 * onPresent() and the profiling calls. paceFrames runs the wait-then-Present loop on a
 * PollingClock and returns per-frame deltas of time, sleep and timer reads.
 */
#include "services/FrameCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "PollingClock.h"
#include "graphics/PresentFrame.h"
#include "platform/Clock.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "shell/MainLoop.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {
// Stands in for the device, the replay manager, the game records and the player.
struct FakePeers : FrameCounterPeers {
    bool vsync = true;
    bool retrace60 = false;
    std::optional<ReplayState> replayState;
    bool gameInfo = false;
    float stageNum = 0.0f;
    bool paused = false;
    int droppedFrames = 0;
    std::optional<PlayerCentre> player;

    bool deviceVsync() override { return vsync; }
    bool retraceGives60Hz() override { return retrace60; }
    std::optional<ReplayState> replay() override { return replayState; }
    bool gameInfoExists() override { return gameInfo; }
    // Only the name interned as "stagenum" reads the test's stage number; every other game
    // variable reads 0.
    float gameVariable(NameHandle name) override { return name == internName("stagenum") ? stageNum : 0.0f; }
    // Counts each call so a test can check how many Presents were judged dropped.
    void countDroppedFrame() override { ++droppedFrames; }
    bool gamePaused() override { return paused; }
    std::optional<PlayerCentre> playerCentre() override { return player; }
};

ReplayState playingBack(int speed) { return {1, speed, true}; }
ReplayState recording() { return {0, 1, true}; }

// A frame counter with its own configuration record and fake peers, on the
// clock the test installs.
class FrameCounterFixture {
public:
    // Members start in declaration order, so root_, the installed clock and the new record all
    // exist before the body builds the counter that uses them.
    explicit FrameCounterFixture(Clock& clock) : installed_(clock) {
        frames = std::make_unique<FrameCounter>(peers);
    }
    // Reads the global that systemInfo_ set up, so settings changed here are the ones the counter
    // sees.
    SystemInfo& config() { return *g_systemInfo; }

private:
    // The record writes its settings into the root when it goes, and the
    // frame counter goes before the record.
    TempRoot root_;
    ScopedInstance<Clock> installed_;
    // g_systemInfo points at a new record for the fixture's life; config() dereferences it.
    OwnedGlobal<SystemInfo> systemInfo_{g_systemInfo, new SystemInfo()};

public:
    FakePeers peers;
    // Declared last, so it is destroyed first: before the record, and while peers is still alive.
    std::unique_ptr<FrameCounter> frames;
};

struct PacedFrames {
    // Each vector gets one entry per frame, in frame order.
    std::vector<std::uint32_t> durations;  // ms from one frame's end to the next
    std::vector<std::uint64_t> sleptMs;    // ms of sleep asked per frame
    std::vector<std::uint64_t> polls;      // reads of the timer per frame (1 us each)
};

// Runs `count` frames back to back (wait, then the per-Present update); each
// frame's own work takes `workMicros` before its wait.
PacedFrames paceFrames(FrameCounterFixture& f, PollingClock& clock, int count, std::uint32_t workMicros = 0) {
    PacedFrames result;
    // Called on every paceFrames run, so the fixture and clock can be reused and the schedule
    // restarts from the clock's current time.
    f.frames->start();
    std::uint32_t previous = clock.nowMs();
    for (int i = 0; i < count; ++i) {
        // The frame's work comes before its wait, so the wait must only make up the rest of the
        // frame.
        clock.advanceMicros(workMicros);
        // Snapshots of the clock's running totals; the pushes below store per-frame differences.
        std::uint64_t sleptBefore = clock.sleptMs();
        std::uint64_t readsBefore = clock.reads();
        f.frames->waitNextFrame();
        // Measured from the previous wait's end, so the duration includes the work and any time
        // onPresent spent reading the timer.
        result.durations.push_back(clock.nowMs() - previous);
        result.sleptMs.push_back(clock.sleptMs() - sleptBefore);
        result.polls.push_back(clock.reads() - readsBefore);
        previous = clock.nowMs();
        f.frames->onPresent();
    }
    return result;
}
}  // namespace

// 1000/60 is 16.67 ms, so frames end at 16, 33 and 50 ms after the start: durations 16, 17, 17,
// repeating every three frames.
TEST(FrameCounterPacing, SixtyFramesASecondInSixteenSeventeenSeventeen) {
    // Starting at 5000 ms keeps the schedule from depending on a start at time zero.
    PollingClock clock(5000);
    FrameCounterFixture f(clock);
    f.config().setForce60fps(1);
    PacedFrames paced = paceFrames(f, clock, 6);
    EXPECT_EQ(paced.durations, (std::vector<std::uint32_t>{16, 17, 17, 16, 17, 17}));
    // Sleeps up to one millisecond before the frame's end and polls only that
    // last millisecond, pausing between reads (a millisecond is 1000 reads of
    // this clock, or ten pauses).
    EXPECT_EQ(paced.sleptMs, (std::vector<std::uint64_t>{15, 16, 16, 15, 16, 16}));
    for (std::uint64_t polls : paced.polls) EXPECT_LE(polls, 15u);

    // Frames whose work ends partway through a millisecond still end on the
    // millisecond of their target, 16, 17 and 17 ms apart.
    for (std::uint32_t work : {400u, 5999u, 14700u}) {
        PacedFrames busy = paceFrames(f, clock, 6, work);
        EXPECT_EQ(busy.durations, (std::vector<std::uint32_t>{16, 17, 17, 16, 17, 17})) << work << " us of work";
        for (std::uint64_t polls : busy.polls) EXPECT_LE(polls, 15u) << work << " us of work";
    }

    // A frame that already took longer than its target does not wait.
    clock.advance(40);
    std::uint32_t before = clock.nowMs();
    f.frames->waitNextFrame();
    EXPECT_EQ(clock.nowMs(), before);
}

TEST(FrameCounterPacing, ReplaySpeedDividesTheTimes) {
    struct Case {
        int speed;
        std::vector<std::uint32_t> durations;
        std::vector<std::uint64_t> sleptMs;
    };
    // Speed 0 acts as 1, and speeds 8 and 12 both give 2 ms; in every case the sleep is one
    // millisecond short of the frame, which is then polled.
    const Case cases[] = {
        {0, {16, 17, 17}, {15, 16, 16}}, {1, {16, 17, 17}, {15, 16, 16}}, {2, {8, 8, 8}, {7, 7, 7}},
        {4, {4, 4, 4}, {3, 3, 3}},       {8, {2, 2, 2}, {1, 1, 1}},       {12, {2, 2, 2}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        PollingClock clock;
        FrameCounterFixture f(clock);
        f.config().setForce60fps(1);
        f.peers.replayState = playingBack(c.speed);
        PacedFrames paced = paceFrames(f, clock, 3);
        EXPECT_EQ(paced.durations, c.durations) << "speed " << c.speed;
        EXPECT_EQ(paced.sleptMs, c.sleptMs) << "speed " << c.speed;
    }

    // Recording is not playing back: the speed does not apply.
    PollingClock clock;
    FrameCounterFixture f(clock);
    f.config().setForce60fps(1);
    f.peers.replayState = ReplayState{0, 4, true};
    EXPECT_EQ(paceFrames(f, clock, 3).durations, (std::vector<std::uint32_t>{16, 17, 17}));
}

TEST(FrameCounterPacing, WaitsOnlyWhereTheRetraceDoesNotPace) {
    struct Case {
        std::uint32_t force60fps;
        bool vsync;
        bool retrace60;
        bool paced;
    };
    const Case cases[] = {
        {1, true, false, true},
        {1, true, true, true},    // the device presents at once: this wait paces
        {0, true, true, false},   // a 60 Hz retrace paces the frames
        {0, true, false, true},   // a retrace that cannot give 60 Hz: pace here
        {1, false, false, false}, // vsync off: nothing waits
        {0, false, false, false},
    };
    for (const Case& c : cases) {
        PollingClock clock;
        FrameCounterFixture f(clock);
        f.config().setForce60fps(c.force60fps);
        f.peers.vsync = c.vsync;
        f.peers.retrace60 = c.retrace60;
        PacedFrames paced = paceFrames(f, clock, 3);
        // Unpaced frames show 0 ms because the polling clock only moves a microsecond per read, so
        // a few reads stay within the same millisecond.
        std::vector<std::uint32_t> expected = c.paced ? std::vector<std::uint32_t>{16, 17, 17}
                                                       : std::vector<std::uint32_t>{0, 0, 0};
        EXPECT_EQ(paced.durations, expected)
            << "force60fps " << c.force60fps << " vsync " << c.vsync << " retrace60 " << c.retrace60;
    }
}

TEST(FrameCounterSkip, PlaybackAtSpeedSkipsFramesBetweenMultiples) {
    struct Case {
        std::optional<ReplayState> replay;
        std::vector<std::uint32_t> skipped;  // frames 0 to 5
    };
    // Under playback, frames whose number is a multiple of the speed are drawn and the rest
    // skipped: at speed 3, frames 0 and 3; at speed 2, frames 0, 2 and 4.
    const Case cases[] = {
        {std::nullopt, {0, 0, 0, 0, 0, 0}},
        {recording(), {0, 0, 0, 0, 0, 0}},
        {ReplayState{0, 3, true}, {0, 0, 0, 0, 0, 0}},
        {playingBack(1), {0, 0, 0, 0, 0, 0}},
        {playingBack(3), {0, 1, 1, 0, 1, 1}},
        {playingBack(2), {0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FrameCounterFixture f(clock);
        f.peers.replayState = c.replay;
        f.frames->start();
        std::vector<std::uint32_t> skipped;
        for (int frame = 0; frame < 6; ++frame) {
            // Asked before the frame's Present, so the first answer is for frame 0.
            skipped.push_back(f.frames->isSkippedFrame());
            clock.advance(16);
            f.frames->onPresent();
        }
        EXPECT_EQ(skipped, c.skipped);
    }
}

TEST(FrameCounterDropped, SlowPresentsWhileRecordingCountAsDropped) {
    struct Case {
        std::uint32_t gap;
        std::optional<ReplayState> replay;
        bool gameInfo;
        std::uint32_t systemType;
        float stageNum;
        int dropped;
    };
    // A 18 ms gap between start and the first Present is not dropped, 19 is; only recording with
    // game records counts, and system type 4 exempts stage 8 alone.
    const Case cases[] = {
        {18, recording(), true, 0, 1.0f, 0},
        {19, recording(), true, 0, 1.0f, 1},
        {19, recording(), true, 4, 8.0f, 0},   // the last stage of system type 4
        {19, recording(), true, 4, 8.9f, 0},   // the stage number is truncated
        {19, recording(), true, 4, 7.0f, 1},
        {19, recording(), true, 2, 8.0f, 1},
        {19, playingBack(1), true, 0, 1.0f, 0},
        {19, ReplayState{0, 1, false}, true, 0, 1.0f, 0},
        {19, std::nullopt, true, 0, 1.0f, 0},
        {19, recording(), false, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        FakeClock clock(100);
        FrameCounterFixture f(clock);
        f.peers.replayState = c.replay;
        f.peers.gameInfo = c.gameInfo;
        f.peers.stageNum = c.stageNum;
        f.config().setSystemType(c.systemType);
        f.frames->start();
        clock.advance(c.gap);
        f.frames->onPresent();
        EXPECT_EQ(f.peers.droppedFrames, c.dropped)
            << "gap " << c.gap << " system type " << c.systemType << " stage " << c.stageNum;
    }
}

TEST(FrameCounterFps, OneUntilTheFirstSecondThenPresentsOfThePreviousSecond) {
    FakeClock clock(7000);
    FrameCounterFixture f(clock);
    f.frames->start();
    // 99 Presents inside the first second leave the rate at its starting value of 1.
    for (int i = 0; i < 99; ++i) {  // Presents at 10 .. 990 ms
        clock.advance(10);
        f.frames->onPresent();
    }
    EXPECT_EQ(f.frames->getFps(), 1);
    clock.advance(10);  // 1000 ms
    f.frames->onPresent();
    // At 1000 ms the rate becomes the 99 Presents at 10 to 990 ms; the Present at 1000 ms belongs
    // to the next second.
    EXPECT_EQ(f.frames->getFps(), 99);
    for (int i = 0; i < 99; ++i) {  // 1010 .. 1990 ms
        clock.advance(10);
        f.frames->onPresent();
    }
    EXPECT_EQ(f.frames->getFps(), 99);
    clock.advance(10);  // 2000 ms: the Presents of 1000 .. 1990
    f.frames->onPresent();
    EXPECT_EQ(f.frames->getFps(), 100);
    // 99 + 1 + 99 + 1 Presents in all.
    EXPECT_EQ(f.frames->getFrameNumber(), 200u);
}

TEST(FrameCounterProfile, SectionAveragesFoldEveryHalfSecond) {
    FakeClock clock(300);
    FrameCounterFixture f(clock);
    f.frames->start();
    // Three timed sections of 2, 4 and 6 ms, averaging 4 ms, taking 12 ms from start.
    for (std::uint32_t ms : {2u, 4u, 6u}) {
        f.frames->beginSection("Render");
        clock.advance(ms);
        f.frames->endSection("Render");
    }
    clock.advance(100);
    // 12 + 100 ms after start, short of the half-second.
    f.frames->onPresent();  // 112 ms after the last fold: no fold yet
    EXPECT_EQ(f.frames->getSectionAverage("Render"), 0.0f);
    clock.advance(388);
    // 112 + 388 is 500 ms after start, so the three calls fold into their mean.
    f.frames->onPresent();  // 500 ms: fold
    EXPECT_EQ(f.frames->getSectionAverage("Render"), 4.0f);
    clock.advance(500);
    f.frames->onPresent();  // a fold that finds no calls keeps the average
    EXPECT_EQ(f.frames->getSectionAverage("Render"), 4.0f);
}

TEST(FrameCounterProfile, EndWithoutBeginMeasuresNothing) {
    FakeClock clock(50000);
    FrameCounterFixture f(clock);
    f.frames->start();
    f.frames->endSection("Present");  // would measure 50000 ms from time 0
    clock.advance(500);
    f.frames->onPresent();
    EXPECT_EQ(f.frames->getSectionAverage("Present"), 0.0f);
    f.frames->beginSection("Present");
    clock.advance(3);
    f.frames->endSection("Present");
    f.frames->endSection("Present");  // a second end measures nothing either
    clock.advance(500);
    f.frames->onPresent();
    // Only the begun section counts, and the duplicate end adds nothing, so the average is the
    // single 3 ms.
    EXPECT_EQ(f.frames->getSectionAverage("Present"), 3.0f);
}

TEST(FrameCounterProfile, PresentFrameRunsPacingPresentSectionAndUpdate) {
    PollingClock clock;
    FrameCounterFixture f(clock);
    f.config().setForce60fps(1);
    f.frames->start();
    {
        // presentFrame reaches the counter only through g_frameCounter, so the global is swapped
        // in for this block alone.
        ScopedGlobal counter(g_frameCounter, f.frames.get());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(presentFrame(), S_OK);
    }
    // Three paced frames of 16, 17 and 17 ms.
    EXPECT_EQ(clock.nowMs(), 50u);
    EXPECT_EQ(f.frames->getFrameNumber(), 3u);
}

TEST(FrameCounterNames, IdToNameTableHasItsRowsPadded) {
    FakeClock clock;
    FrameCounterFixture f(clock);
    const auto& names = f.frames->idNames();
    EXPECT_EQ(names.size(), 208u);
    // Names are compared exactly, trailing spaces included; some names are 16 characters or longer
    // with no padding.
    const std::vector<std::pair<std::uint32_t, const char*>> rows = {
        {0, "none            "},
        {1, "bullet          "},
        {119, "waitdirectionkey"},
        {99, "setsharedvitalnum"},
        {98, "changebullettoitem"},
        {136, "setfontshadowcolor"},
        {144, "parentrevenge   "},
        {512, "none            "},
        {531, "y               "},
        {533, "inv             "},
        {548, "effect          "},
        {1025, "gotoNext        "},
        {1026, "execNode        "},
        {1056, "DrawPrimitive   "},
        {1281, "Checkpoint1     "},
        {1290, "CheckpointA     "},
        {1295, "CheckpointF     "},
        {1296, "Checkpoint10     "},
        {1304, "Checkpoint18     "},
    };
    for (const auto& [id, name] : rows) {
        ASSERT_TRUE(names.count(id)) << id;
        EXPECT_EQ(names.at(id), name) << id;
    }
    // Ids just past each group of rows and just before the next are absent.
    for (std::uint32_t missing : {145u, 511u, 532u, 549u, 1024u, 1027u, 1280u, 1305u}) {
        EXPECT_EQ(names.count(missing), 0u) << missing;
    }
}

TEST(FrameCounterCounters, PerPlayCountersSerialsAndBases) {
    FakeClock clock;
    FrameCounterFixture f(clock);
    FrameCounter& frames = *f.frames;
    // Magic, miss and graze counters start at 360000, before any reset.
    EXPECT_EQ(frames.getMagicFrames(), 360000u);
    EXPECT_EQ(frames.getMissFrames(), 360000u);
    EXPECT_EQ(frames.getGrazeFrames(), 360000u);
    frames.resetMagicFrames();
    frames.resetMissFrames();
    frames.tickMissFrames();
    frames.tickMissFrames();
    frames.resetPlayerFrames();
    frames.tickPlayerFrames();
    EXPECT_EQ(frames.getMagicFrames(), 0u);
    EXPECT_EQ(frames.getMissFrames(), 2u);
    EXPECT_EQ(frames.getPlayerFrames(), 1u);

    // One serial is consumed before the reset, so numbering then restarts at 0.
    frames.nextSerial();
    frames.resetSerial();
    EXPECT_EQ(frames.nextSerial(), 0u);
    EXPECT_EQ(frames.nextSerial(), 1u);
    EXPECT_EQ(frames.nextSerial(), 2u);

    frames.start();
    for (int i = 0; i < 5; ++i) frames.onPresent();
    // The game reset expires the per-play counters and bases the play frames.
    {
        ScopedGlobal counter(g_frameCounter, &frames);
        // resetGame reaches the counter through g_frameCounter, which is swapped in only for this
        // call.
        resetGame();
    }
    EXPECT_EQ(frames.getMagicFrames(), 360000u);
    EXPECT_EQ(frames.getMissFrames(), 360000u);
    EXPECT_EQ(frames.getPlayerFrames(), 0u);
    EXPECT_EQ(frames.getFramesSinceReset(), 0u);

    // With game records present and the game paused, each of the two Presents counts toward the
    // since-reset, since-mark and paused-since-replay counts.
    frames.noteReplayStart();
    f.peers.gameInfo = true;
    f.peers.paused = true;
    frames.onPresent();
    frames.onPresent();
    EXPECT_EQ(frames.getFramesSinceReset(), 2u);
    EXPECT_EQ(frames.getFramesSinceMark(), 2u);
    EXPECT_EQ(frames.getPausedFramesSinceReplayStart(), 2u);
    // Zeroes the mark and paused counts; frames since reset is not checked after it.
    frames.markReplayStart();
    EXPECT_EQ(frames.getFramesSinceMark(), 0u);
    EXPECT_EQ(frames.getPausedFramesSinceReplayStart(), 0u);
}

TEST(FrameCounterCounters, PlayerPositionOnlyWhileThePlayerExists) {
    FakeClock clock;
    FrameCounterFixture f(clock);
    // With no player, sampling leaves the position at 0.
    f.frames->samplePlayerPosition();
    EXPECT_EQ(f.frames->getPlayerX(), 0.0f);
    f.peers.player = PlayerCentre{120.5f, 400.0f};
    f.frames->samplePlayerPosition();
    EXPECT_EQ(f.frames->getPlayerX(), 120.5f);
    EXPECT_EQ(f.frames->getPlayerY(), 400.0f);
    f.peers.player.reset();
    // Once the player is gone, both coordinates read 0 without another sample.
    EXPECT_EQ(f.frames->getPlayerX(), 0.0f);
    EXPECT_EQ(f.frames->getPlayerY(), 0.0f);
}

TEST(FrameCounterStart, CountsFramesAndTheSecondAfresh) {
    PollingClock clock(1000);
    FrameCounterFixture f(clock);
    f.frames->start();
    f.frames->tickPlayerFrames();
    for (int i = 0; i < 70; ++i) {
        clock.advance(16);
        f.frames->onPresent();
    }
    ASSERT_EQ(f.frames->getFrameNumber(), 70u);
    // 70 Presents over 1120 ms pass a second boundary, so the rate has left its starting 1.
    ASSERT_GT(f.frames->getFps(), 1);

    clock.advance(5000);
    // Restarting 5 s later zeroes the frame number and the player frames ticked before.
    f.frames->start();
    EXPECT_EQ(f.frames->getFrameNumber(), 0u);
    EXPECT_EQ(f.frames->getPlayerFrames(), 0u);
    // A new second starts now: 30 Presents within it leave the rate as it was;
    // the first Present a second later reports them.
    int fps = f.frames->getFps();
    for (int i = 0; i < 30; ++i) {
        clock.advance(10);
        f.frames->onPresent();
    }
    EXPECT_EQ(f.frames->getFps(), fps);
    // 30 × 10 + 701 puts this Present just past one second after the restart, so the rate reports
    // the 30 before it.
    clock.advance(701);
    f.frames->onPresent();
    EXPECT_EQ(f.frames->getFps(), 30);
}
