// The replay manager: slots, files on disk, recording, play back, restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input/InputTestSupport.h"
#include "input/ReplayFileBuilder.h"
#include "input/ReplayFormat.h"
#include "platform/Clock.h"
#include "services/NamePool.h"

namespace {

// Each test gets a FakeClock installed as the Clock and, after SetUp, g_dinputObject pointing at
// the object start() returns; slot n always means the file replay/replay<n>.rpy under the log
// root.
class ReplayManagerTest : public InputTest {
protected:
    // The ScopedGlobal lives in an optional so it can be built here, after the base fixture has
    // set up, and is undone when the fixture is destroyed.
    void SetUp() override { managerGlobal.emplace(g_dinputObject, &start()); }
    void writeSlot(int slot, const std::vector<std::uint8_t>& bytes) {
        log.root().writeFile("replay/replay" + std::to_string(slot) + ".rpy", bytes);
    }
    std::string readSlot(int slot) { return log.root().readFile("replay/replay" + std::to_string(slot) + ".rpy"); }
    void setVar(const char* name, float value) { g_gameInfo->setVar(internName(name), value); }
    float var(const char* name) { return g_gameInfo->getVar(internName(name)); }
    // One recorded frame: the word the player step ORs in, then the next frame poll.
    void recordFrame(std::int32_t button) {
        auto* writer = g_dinputObject->getReplayWriter();
        writer->pollFrame();
        // A negative button records a frame with no press, which leaves that frame's word zero.
        if (button >= 0) writer->setButton(button, 1);
    }
    // A set-up manager holding a recording of one frame of stage 1.
    ReplayManager& recordedOneFrame() {
        ReplayManager& m = *g_replayManager;
        m.setup();
        setVar("stagenum", 1);
        // setup must come first; startReplay reads "stagenum" to pick the stage it records, here
        // stage 1.
        m.startReplay();
        recordFrame(0);
        m.endReplay();
        return m;
    }
    // The builder's header score is 1234 and its date 2026/12/3 9:5. Stage 1 (state 1, 600 words,
    // score 500) and stage 3 (state 3, three words, score 900, field 21 = 4) give mask 0x31.
    std::vector<std::uint8_t> goodFile() {
        return buildReplayFile({{1, 1, {{254, 0x10}, {254, 0x10}, {92, 0x10}}, 500, 0, 600},
                                {3, 3, {{1, 1}, {1, 2}, {1, 1}}, 900, 4, 3}});
    }

    FakeClock clock;
    ScopedInstance<Clock> installedClock{clock};
    std::optional<ScopedGlobal<DInputObject*>> managerGlobal;
};

}  // namespace

TEST_F(ReplayManagerTest, FirstFreeSlotSkipsExistingFiles) {
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    // Junk files still take their slots, so 3, the lowest slot without a file, is the free one.
    for (int s : {1, 2, 4}) writeSlot(s, junk);
    ReplayManager& m = *g_replayManager;
    EXPECT_EQ(m.firstFreeSlot(), 3);
    // Slots run from 1 to 1000. With 1–999 taken, 1000 is next; with 1000 taken too there is none,
    // which is reported as −1 and logged.
    for (int s = 1; s <= 999; ++s) writeSlot(s, junk);
    EXPECT_EQ(m.firstFreeSlot(), 1000);
    writeSlot(1000, junk);
    EXPECT_EQ(m.firstFreeSlot(), -1);
    EXPECT_TRUE(log.logContains("ReplayManager"));
    // Every slot taken: the automatic save writes nothing and fails.
    g_systemInfo->setReplay(-1);
    m.setup();
    EXPECT_EQ(m.saveReplayAuto(), E_FAIL);
    // A configured slot of −1 must never turn into a file name.
    EXPECT_FALSE(log.root().exists("replay/replay-1.rpy"));
    // Slot numbers outside 1..1000 make saveReplay fail.
    EXPECT_EQ(m.saveReplay(1001), E_FAIL);
    EXPECT_EQ(m.saveReplay(0), E_FAIL);
}

TEST_F(ReplayManagerTest, SpeedStaysWithinOneToEight) {
    ReplayManager& m = *g_replayManager;
    EXPECT_EQ(m.getReplaySpeed(), 1);
    // Speed is clamped to 1..8: lowering it from 1 keeps 1, and eight raises from 1 stop at 8.
    m.speedDown();
    EXPECT_EQ(m.getReplaySpeed(), 1);
    for (int i = 0; i < 8; ++i) m.speedUp();
    EXPECT_EQ(m.getReplaySpeed(), 8);
    m.speedDown();
    EXPECT_EQ(m.getReplaySpeed(), 7);
    m.resetSpeed();
    EXPECT_EQ(m.getReplaySpeed(), 1);
}

TEST_F(ReplayManagerTest, EmptySlotQueriesAndOutOfRangeStages) {
    ReplayManager& m = *g_replayManager;
    m.setup();
    using F = ReplayManager::Fact;
    // Empty slots and numbers outside 1..1000 answer alike: not present, not valid, major version
    // 1, zero score and year, and a space (32) for each name character.
    for (int slot : {0, 1, 1000, 1001, -5}) {
        EXPECT_EQ(m.hasReplay(slot), 0);
        EXPECT_EQ(m.replayFact(F::Valid, slot), 0);
        EXPECT_EQ(m.replayFact(F::MajorVersion, slot), 1);
        EXPECT_EQ(m.replayFact(F::Score, slot), 0);
        EXPECT_EQ(m.replayFact(F::Year, slot), 0);
        EXPECT_EQ(m.replayName(slot, 0), 32);
    }
    EXPECT_EQ(m.selectReplay(1), E_FAIL);
    // With no replay selected, stage queries give 0 for stages both inside and outside the valid
    // range.
    for (int s : {0, 10, -1, 40}) {
        EXPECT_EQ(m.selectedEachStage(s), 0);
        EXPECT_EQ(m.selectedStageScore(s), 0);
    }
}

TEST_F(ReplayManagerTest, LoadsAGoodFileAndAnswersItsFacts) {
    auto file = goodFile();
    file[10] = 0x01;  // practice bit 8
    file[11] = 0x42;  // difficulty code 4, vorly 2
    writeSlot(2, file);
    ReplayManager& m = *g_replayManager;
    m.setup();
    using F = ReplayManager::Fact;
    EXPECT_EQ(m.hasReplay(2), 1);
    EXPECT_EQ(m.replayFact(F::Score, 2), 1234);
    // ScoreFigure is the digit count of the score, 4 for 1234; MaxStage is the highest stage in
    // mask 0x31.
    EXPECT_EQ(m.replayFact(F::ScoreFigure, 2), 4);
    EXPECT_EQ(m.replayFact(F::MaxStage, 2), 3);
    EXPECT_EQ(m.replayFact(F::Year, 2), 2026);
    EXPECT_EQ(m.replayFact(F::Month, 2), 12);
    EXPECT_EQ(m.replayFact(F::Minute, 2), 5);
    // Difficulty reports the stored code 4, and RealDifficulty undoes the 3/4 swap of
    // DifficultyCode to give 3.
    EXPECT_EQ(m.replayFact(F::Difficulty, 2), 4);
    EXPECT_EQ(m.replayFact(F::RealDifficulty, 2), 3);
    EXPECT_EQ(m.replayFact(F::Vorly, 2), 2);
    EXPECT_EQ(m.replayFact(F::PracticeMode, 2), 1);
    EXPECT_EQ(m.replayFact(F::DroppedFrames, 2), 603);
    // Name characters are read one index at a time: index 0 of "TESTER" is 'T'.
    EXPECT_EQ(m.replayName(2, 0), 'T');
    ASSERT_EQ(m.selectReplay(2), S_OK);
    // Selecting the slot takes its stage mask and per-stage values, so stage 3 reports state 3 and
    // score 900.
    EXPECT_EQ(m.selectedStageFlag(), 0x31);
    EXPECT_EQ(m.selectedEachStage(3), 3);
    EXPECT_EQ(m.selectedStageScore(3), 900);
    // A good file must not produce the damaged-header log line.
    EXPECT_FALSE(log.logContains("のヘッダが壊れています"));
}

TEST_F(ReplayManagerTest, LoadsTheSlotsWhoseFileNamesMatchIgnoringCase) {
    struct Case {
        const char* name;
        int slot;  // the slot it fills, 0 none
    };
    // Only replay<n>.rpy fills a slot, with n from 1 to 1000 and written without sign, leading
    // zero, space or extra text; letter case is ignored.
    const Case cases[] = {
        {"replay3.rpy", 3},      {"REPLAY7.RPY", 7},     {"Replay1000.Rpy", 1000},
        {"replay08.rpy", 0},     {"replay1001.rpy", 0},  {"replay0.rpy", 0},
        {"replay+5.rpy", 0},     {"replay.rpy", 0},      {"replay12.rpy.bak", 0},
        {"xreplay13.rpy", 0},    {"replay 14.rpy", 0},
    };
    const std::vector<std::uint8_t> file = goodFile();
    for (const Case& c : cases) log.root().writeFile(std::string("replay/") + c.name, file);
    // A folder of a slot's name is no replay.
    std::filesystem::create_directories(log.root().path() / "replay" / "replay9.rpy");
    ReplayManager& m = *g_replayManager;
    m.loadAllReplays();
    // Slots 5, 8, 12, 13 and 14 are the rejected names' numbers and must stay empty, as must 9,
    // whose name is a folder.
    for (int slot : {3, 5, 7, 8, 9, 12, 13, 14, 1000})
        EXPECT_EQ(m.hasReplay(slot), slot == 3 || slot == 7 || slot == 1000 ? 1 : 0) << slot;
    EXPECT_EQ(m.replayFact(ReplayManager::Fact::Score, 7), 1234);
}

TEST_F(ReplayManagerTest, HostileFilesLeaveNoSlotAndStayIntact) {
    // Each helper starts from goodFile: cut keeps the first n bytes, patched overwrites one
    // big-endian word at a byte offset.
    auto cut = [this](size_t n) {
        auto f = goodFile();
        f.resize(n);
        return f;
    };
    auto patched = [this](size_t at, std::uint32_t value) {
        auto f = goodFile();
        putBE(f, at, value);
        return f;
    };
    auto oddRecord = [this] {
        auto f = goodFile();
        // Stage 3's block: length word and field 2 both odd.
        const std::uint32_t block = (std::uint32_t{f[640]} << 24) | (f[641] << 16) | (f[642] << 8) | f[643];
        // Field 2 at 644 and the block's own length word are both set to 5, so they still agree
        // but are odd.
        putBE(f, 644, 5);
        putBE(f, block, 5);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Sizes 0, 300 and 511 stop short of the 512-byte header, and 600 ends inside the first
    // record. Stage 1's record at 512 holds its block offset, and at 516 its field 2 of 1200. The
    // other cases move the block outside the file or make field 2 disagree with the block's length
    // word. One raises both to 1400 at 516 and at 768, where stage 1's block sits, so the runs,
    // which cover 1200 bytes, end early.
    const std::vector<Case> cases = {
        {"empty", cut(0)},
        {"300 bytes", cut(300)},
        {"511 bytes", cut(511)},
        {"600 bytes", cut(600)},
        {"n huge", patched(164, 0x40000000)},
        {"block outside", patched(512 + 0, 0x00100000)},
        {"length word not field 2", patched(512 + 4, 1202)},
        {"runs end early", [&patched] { auto f = patched(512 + 4, 1400); putBE(f, 768, 1400); return f; }()},
        {"odd field 2", oddRecord()},
        {"no magic", patched(0, 0x58585800)},
    };
    for (size_t i = 0; i < cases.size(); ++i) writeSlot(static_cast<int>(i) + 1, cases[i].bytes);
    ReplayManager& m = *g_replayManager;
    m.setup();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int slot = static_cast<int>(i) + 1;
        // Each broken file leaves its slot empty, logs the damaged-header line with a backslash
        // path, and stays on disk byte for byte.
        EXPECT_EQ(m.hasReplay(slot), 0);
        EXPECT_TRUE(log.logContains("リプレイファイル replay\\replay" + std::to_string(slot) +
                                    ".rpy のヘッダが壊れています"));
        EXPECT_EQ(readSlot(slot), std::string(cases[i].bytes.begin(), cases[i].bytes.end()));
    }
    // Broken files still take their slots, so the first free one is just past the ten cases.
    EXPECT_EQ(m.firstFreeSlot(), static_cast<int>(cases.size()) + 1);
    EXPECT_NE(m.selectReplay(1), S_OK);
}

TEST_F(ReplayManagerTest, SlotsLargerThanAReplayAreRefusedUnread) {
    // Sparse files: their size is refused before a byte is read or allocated.
    const std::uint64_t sizes[] = {kMaxReplayFileSize + 1, 3ull << 30};
    for (int i = 0; i < 2; ++i) {
        // Each file is a good replay grown to the size under test, so the size alone must cause
        // the refusal.
        writeSlot(i + 1, goodFile());
        std::filesystem::resize_file(log.root().path() / "replay" / ("replay" + std::to_string(i + 1) + ".rpy"),
                                     sizes[i]);
    }
    ReplayManager& m = *g_replayManager;
    m.setup();
    std::vector<std::uint8_t> upload;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(m.hasReplay(i + 1), 0);
        // readReplayFile refuses the same sizes, and the rejected size is logged.
        EXPECT_FALSE(m.readReplayFile(static_cast<std::uint32_t>(i + 1), upload));
        EXPECT_TRUE(log.logContains("不正な値: size " + std::to_string(sizes[i])));
        // The oversized files are neither truncated nor removed.
        EXPECT_EQ(std::filesystem::file_size(log.root().path() / "replay" / ("replay" + std::to_string(i + 1) + ".rpy")),
                  sizes[i]);
    }
}

TEST_F(ReplayManagerTest, EndWithoutStartDoesNothingAndRestartEndsInRecord) {
    ReplayManager& m = *g_replayManager;
    m.setup();
    // endReplay without a startReplay must leave the mode and the recording as they were.
    m.setMode(ReplayManager::kRestart);
    m.endReplay();
    EXPECT_EQ(m.getMode(), ReplayManager::kRestart);
    EXPECT_EQ(m.getRecordingReplay()->stages.size(), 0u);

    writeSlot(1, goodFile());
    m.loadAllReplays();
    ASSERT_EQ(m.selectReplay(1), S_OK);
    setVar("stagenum", 3);
    setVar("stageflag", 0);
    // Slot 1 is selected and stage 3 started while the mode is kRestart, which makes the manager
    // active and started.
    m.startReplay();
    EXPECT_EQ(m.isActive(), 1);
    EXPECT_EQ(m.isReplayStarted(), 1);
    m.endReplay();
    EXPECT_EQ(m.isActive(), 0);
    // Ending the restarted stage switches the mode to kRecord.
    EXPECT_EQ(m.getMode(), ReplayManager::kRecord);
    // The restarted stage carries stage 3's field 21 into its record.
    ASSERT_EQ(m.getRecordingReplay()->stages.count(3), 1u);
    EXPECT_EQ(m.getRecordingReplay()->stages.at(3)->field(21), 4u);
    // clearReplay resets the started state.
    m.clearReplay();
    EXPECT_EQ(m.isReplayStarted(), 0);
}

TEST_F(ReplayManagerTest, StageWithoutPreviousTakesScoreZeroAndItsOwnCarriedFlags) {
    writeSlot(1, goodFile());
    ReplayManager& m = *g_replayManager;
    m.setup();
    ASSERT_EQ(m.selectReplay(1), S_OK);
    m.setMode(ReplayManager::kPlayBack);
    g_gameInfo->setScore(777);
    setVar("stagenum", 3);
    m.startReplay();
    // Slot 1 holds no stage 2, so stage 3 has no earlier record to start from and the score 777 is
    // replaced by 0.
    EXPECT_EQ(g_gameInfo->getScore(), 0u);
    EXPECT_EQ(var("_player_type"), 1.0f);  // bit 2 of field 21 = 4
    // The reader is loaded with stage 3's three words.
    EXPECT_EQ(g_dinputObject->getReplayReader()->getRemainingWords(), 3u);
    m.endReplay();
    // Ending the played stage sets the stage-ended bit in the input object's lock mask.
    EXPECT_TRUE(g_dinputObject->getLockMask() & DInputObject::kLockStageEnded);
    // A stage the replay does not hold: failure, reader empty.
    setVar("stagenum", 2);
    m.startReplay();
    EXPECT_EQ(g_dinputObject->getReplayReader()->getRemainingWords(), 0u);
    EXPECT_TRUE(log.logContains("ReplayManager"));
}

TEST_F(ReplayManagerTest, RecordedStagesSaveLoadAndPlayBackTheSameWords) {
    std::filesystem::create_directories(log.root().path() / "replay");
    ReplayManager& m = *g_replayManager;
    m.setup();
    g_gameInfo->setMachineId(11, 22);
    // Eight frames: −1 records no press, and buttons 0 to 3 each press one button.
    const std::vector<std::int32_t> buttons = {-1, 0, 0, 1, 2, 2, 2, 3};
    for (int stage : {1, 2}) {
        setVar("stagenum", static_cast<float>(stage));
        setVar("stageflag", 0);
        // The score before a stage differs from the score at its end so the record shows which one
        // it keeps: stage 2 stores 2000, its end score.
        g_gameInfo->setScore(100u * static_cast<unsigned>(stage));
        m.startReplay();
        for (auto b : buttons) recordFrame(b);
        g_gameInfo->setScore(1000u * static_cast<unsigned>(stage));
        m.endReplay();
    }
    // A stage numbered outside 1..9 is refused.
    setVar("stagenum", 12);
    m.startReplay();
    m.endReplay();
    EXPECT_EQ(m.getRecordingReplay()->stages.count(12), 0u);
    ASSERT_EQ(m.saveReplay(5), S_OK);
    const std::string bytes = readSlot(5);
    // At least the 512-byte header plus two 128-byte records.
    ASSERT_GE(bytes.size(), 512u + 256u);
    EXPECT_EQ(bytes.substr(0, 3), "RPL");
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[19]), 0x05);  // stages 1 and 2, state 1
    m.loadAllReplays();
    ASSERT_EQ(m.hasReplay(5), 1);
    // The header score is the last recorded stage's end score, 2000.
    EXPECT_EQ(m.replayFact(ReplayManager::Fact::Score, 5), 2000);
    const auto& s2 = *m.getSlot(5)->stages.at(2);
    EXPECT_EQ(s2.field(3), 2000u);
    EXPECT_EQ(s2.field(21), 1u);  // stage 1's flags
    // Eight frames: seven queued words plus the word of the ending frame.
    EXPECT_EQ(s2.field(2), 16u);
    auto words = ExpandInputWords(s2.block.data(), s2.block.size(), s2.field(2));
    // Buttons 0..3 sit at word bits 4..7.
    EXPECT_EQ(words, (std::vector<std::uint8_t>{0, 0, 0, 0x10, 0, 0x10, 0, 0x20, 0, 0x40, 0, 0x40, 0, 0x40, 0, 0x80}));

    // Played back on another machine: the flag reaches a replay saved from it.
    ASSERT_EQ(m.selectReplay(5), S_OK);
    // Playing back stage 2 starts from stage 1's stored end score of 1000. Machine id 33, 44
    // differs from the recorded 11, 22.
    m.setMode(ReplayManager::kPlayBack);
    g_gameInfo->setMachineId(33, 44);
    setVar("stagenum", 2);
    m.startReplay();
    EXPECT_EQ(g_gameInfo->getScore(), 1000u);
    EXPECT_EQ(m.isOtherMachine(), 1);
    m.endReplay();
    EXPECT_EQ(m.saveReplay(6), S_OK);
    // Byte 168, zero in a fresh header, carries the other-machine flag into the replay saved next.
    EXPECT_EQ(static_cast<std::uint8_t>(readSlot(6)[168]), 1);
}

TEST_F(ReplayManagerTest, DownloadedFilesAreCheckedBeforeTheyAreWritten) {
    ReplayManager& m = *g_replayManager;
    m.setup();
    // saveOnlineReplay(7, 0) sets the slot that a downloaded file will be written to.
    m.saveOnlineReplay(7, 0);
    EXPECT_EQ(m.getDownloadSlot(), 7);
    writeSlot(7, {9, 9, 9});
    const std::vector<std::uint8_t> broken(300, 0);
    // A 300-byte file fails the checks, so slot 7 keeps its existing bytes.
    EXPECT_FALSE(m.writeReplayFile(broken.data(), broken.size()));
    EXPECT_EQ(readSlot(7), std::string("\x09\x09\x09"));
    const auto good = goodFile();
    EXPECT_TRUE(m.writeReplayFile(good.data(), good.size()));
    // The unreadable file the download took the place of is kept.
    EXPECT_EQ(log.root().readFile("replay/replay7.rpy.bad"), std::string("\x09\x09\x09"));
    std::vector<std::uint8_t> back;
    // The stored bytes read back unchanged; a slot without a file returns false and leaves the
    // vector empty.
    ASSERT_TRUE(m.readReplayFile(7, back));
    EXPECT_EQ(back, good);
    EXPECT_FALSE(m.readReplayFile(8, back));
    EXPECT_TRUE(back.empty());
}

// A slot the game cannot read is listed as empty; a replay saved there first
// moves the old bytes aside, never over an earlier damaged copy. A whole
// replay is replaced as it is.
TEST_F(ReplayManagerTest, ASaveKeepsTheUnreadableFileItsSlotHeld) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> held;
        bool earlierBad;
        const char* keptAs;  // nullptr: replaced, nothing kept
    };
    const std::vector<std::uint8_t> junk(300, 0x5A);
    const std::vector<std::uint8_t> whole = goodFile();
    const Case cases[] = {
        {"junk", junk, false, "replay/replay1.rpy.bad"},
        {"junk beside an earlier damaged copy", junk, true, "replay/replay1.rpy.bad2"},
        {"a whole replay cut short", {whole.begin(), whole.begin() + 600}, false, "replay/replay1.rpy.bad"},
        {"a whole replay", whole, false, nullptr},
    };
    // One recording serves all cases. Each case starts from a fresh replay folder holding only the
    // slot's file and, where asked, an earlier .bad copy.
    ReplayManager& m = recordedOneFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(log.root().path() / "replay");
        writeSlot(1, c.held);
        if (c.earlierBad) log.root().writeFile("replay/replay1.rpy.bad", std::string("earlier"));
        m.loadAllReplays();
        // Only a whole replay loads, so only then is slot 1 listed; the other files read as empty.
        EXPECT_EQ(m.hasReplay(1), c.keptAs ? 0 : 1);
        ASSERT_EQ(m.saveReplay(1), S_OK);
        EXPECT_EQ(readSlot(1).substr(0, 3), "RPL");
        if (c.keptAs) {
            EXPECT_EQ(log.root().readFile(c.keptAs), std::string(c.held.begin(), c.held.end()));
            // The log names the kept copy with backslash separators.
            EXPECT_TRUE(log.logContains(std::string("replay\\replay1.rpy を ") + "replay\\" +
                                        std::filesystem::path(c.keptAs).filename().string() + " として残しました"));
        }
        // An earlier damaged copy is never overwritten; the newer one takes the .bad2 name.
        if (c.earlierBad) EXPECT_EQ(log.root().readFile("replay/replay1.rpy.bad"), "earlier");
        if (!c.keptAs) EXPECT_FALSE(log.root().exists("replay/replay1.rpy.bad"));
    }
}

TEST_F(ReplayManagerTest, SavingWithoutTheReplayFolderWritesNothing) {
    ReplayManager& m = recordedOneFrame();
    // With no replay folder, saving fails, logs, and does not create the folder.
    EXPECT_EQ(m.saveReplay(1), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(log.root().path() / "replay"));
    EXPECT_TRUE(log.logContains("ReplayManager"));
}

TEST_F(ReplayManagerTest, SetupPlaysTheConfiguredSlotOnlyWhenItHoldsAReplay) {
    // Slot 2 has no file yet, so setup stays in record mode.
    g_systemInfo->setReplay(2);
    g_replayManager->setup();
    EXPECT_EQ(g_replayManager->getMode(), ReplayManager::kRecord);
    writeSlot(2, goodFile());
    // A second manager's setup reads the files again, finds slot 2 and plays it back with its
    // stage mask selected.
    ReplayManager other;
    other.setup();
    EXPECT_EQ(other.getMode(), ReplayManager::kPlayBack);
    EXPECT_EQ(other.selectedStageFlag(), 0x31);
}
