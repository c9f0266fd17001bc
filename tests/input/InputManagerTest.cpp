/*
 * Drives the input manager through the shared fixture: each test sets the scripted backend and the
 * replay manager's mode, calls start() for a fresh, initialised manager, feeds key, pad-button and
 * axis states, and calls update() once per frame before asking questions. Answers are bit
 * histories with the newest frame in bit 0, so Z held for three frames reads 0b111. Recorded words
 * travel as byte pairs, high byte first, from one manager's writer to another's reader. Key and
 * keyboard maps come from files written into the fixture's data folder before start().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "input/DInputDeviceKeyboard.h"

namespace {
// Frame by frame (oldest first): Z on the keyboard, Escape, pad button 0,
// and the recorded word the reader plays.
struct Frame {
    bool z, escape, padButton0;
    InputWord word;
};
// Fed oldest first. Only the first frame carries a non-zero word, so a history built from the
// loaded words alone has just its oldest bit set, 0b100.
constexpr Frame kFrames[] = {
    {true, false, false, 0x0010},
    {true, true, false, 0x0000},
    {true, false, true, 0x0000},
};
// Masks after the three frames: keyboard Z 0b111, Escape 0b010, pad 0b001,
// reader 0b100 (button 0 in the oldest word only).
}  // namespace

using InputManager = InputTest;

TEST_F(InputManager, WhichHistoryAnswers) {
    // Each row builds one manager and gives the two masks one button must report after the three
    // frames, plus the paused fourth frame where the row asks for it.
    struct Case {
        const char* name;
        bool pad;
        std::int32_t mode;
        std::int32_t lock;  // added to the bit 8 that init sets
        bool pausedFrame;   // a fourth update while paused, everything released
        std::int32_t enabled;
        std::int32_t button;
        std::int32_t getButton;
        std::int32_t getButtonFrame;
    } cases[] = {
        {"keyboard alone, recording", false, 0, 0, false, 1, 0, 0b111, 0b111},
        {"keyboard handing over to the pad reads as held while recording", true, 0, 0, false, 1, 0, 0b111, 0b001},
        {"restart mode records too", true, 2, 0, false, 1, 0, 0b111, 0b001},
        {"play back with lock bit 4", true, 1, 0x4, false, 1, 0, 0b100, 0b100},
        {"play back with lock bit 1 holds past the stage end", true, 1, 0x1 | 0x10, false, 1, 0, 0b100, 0b100},
        {"play back after the stage ended: devices again", true, 1, 0x4 | 0x10, false, 1, 0, 0b001, 0b001},
        {"play back without a lock bit: devices", true, 1, 0, false, 1, 0, 0b001, 0b001},
        {"pause button is live in play back", true, 1, 0x4, false, 1, 5, 0b010, 0b010},
        {"pause button is live while recording", false, 0, 0, false, 1, 5, 0b010, 0b010},
        {"paused, keyboard: play history stands, live moves", false, 0, 0, true, 1, 0, 0b111, 0b1110},
        {"paused, pad: its non-zero masks win", true, 0, 0, true, 1, 0, 0b001, 0b010},
        {"paused play back reads the devices", true, 1, 0x4, true, 1, 0, 0b001, 0b010},
        {"disabled while recording", true, 0, 0, false, 0, 0, 0, 0},
        {"disabled play back still plays the words", true, 1, 0x4, false, 0, 0, 0b100, 0b100},
        {"no virtual button while recording", true, 0, 0, false, 1, 12, 0, 0},
        {"no virtual button in play back", true, 1, 0x4, false, 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInput scripted;
        ScopedInstance<Input> installedScripted(scripted);
        if (c.pad) scripted.addController("Pad", "pad-1");
        // Per the row names, mode 0 records, 2 records as well and 1 plays back.
        g_replayManager->setMode(c.mode);
        DInputObject& input = start();
        // A scripted pad becomes device 1 and is chosen; without one the chosen device is 0, the
        // keyboard.
        ASSERT_EQ(input.getChosenJoystick(), c.pad ? 1 : 0);
        // setLockMask adds to the bit that init already set, so a lock of 0 leaves only that bit
        // and play back then reads the devices.
        input.setLockMask(c.lock);
        input.setEnabled(c.enabled);
        std::vector<std::uint8_t> words;
        for (const Frame& f : kFrames) {
            // Each 16-bit word is pushed as two bytes, high byte first: 0x0010 becomes 0x00, 0x10,
            // and the three frames give six bytes.
            words.push_back(static_cast<std::uint8_t>(f.word >> 8));
            words.push_back(static_cast<std::uint8_t>(f.word));
        }
        // Every row loads the words. The expected masks show they are read only in play back with
        // lock bit 4, or lock bit 1 together with 0x10, whether or not the manager is enabled.
        input.loadRecordedWords(words.data(), words.size());
        for (const Frame& f : kFrames) {
            scripted.setKey(kDikZ, f.z);
            scripted.setKey(kDikEscape, f.escape);
            scripted.setButton(0, 0, f.padButton0);
            input.update();
        }
        // The fourth update runs paused with everything released, so each live history shifts left
        // by one. The keyboard's 0b111 becomes 0b1110 in getButtonFrame while getButton keeps
        // 0b111, and the pad's 0b001 becomes 0b010.
        if (c.pausedFrame) {
            scripted.releaseAllKeys();
            scripted.setButton(0, 0, false);
            setPaused(true);
            input.update();
        }
        // getButton and getButtonFrame can differ: while recording with a pad, the first keeps the
        // keyboard's 0b111 and the second shows the pad's 0b001.
        EXPECT_EQ(input.getButton(c.button), c.getButton);
        EXPECT_EQ(input.getButtonFrame(c.button), c.getButtonFrame);
        setPaused(false);
        // Destroys this row's manager while the row's scripted backend is still installed, so the
        // next row's start() begins from nothing.
        manager.reset();
    }
}

TEST_F(InputManager, RecordedWordsPlayBackTheAnswersOfTheRecording) {
    input.addController("Pad", "pad-1");
    g_replayManager->setMode(ReplayManager::kRecord);
    DInputObject& recorder = start();
    // Shot on the keyboard, then on the pad while the key is let go, a pause
    // in the middle, up on the pad's stick at the end.
    struct Step {
        bool z, pad, up, paused;
    } steps[] = {
        {true, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {false, true, false, true},  {false, true, false, false}, {false, false, true, false},
        {true, true, true, false},   {false, false, false, false},
    };
    // Buttons 0 and 1 and button 100, which the stick's up direction answers, are sampled on every
    // unpaused frame as the reference the player must reproduce.
    const std::int32_t asked[] = {0, 1, 100};
    std::vector<std::vector<std::int32_t>> answers;
    for (const Step& s : steps) {
        input.setKey(kDikZ, s.z);
        input.setButton(0, 0, s.pad);
        // An axis value of -1000 pushes the stick up and 0 centres it.
        input.setAxes(0, 0, s.up ? -1000 : 0);
        setPaused(s.paused);
        recorder.update();
        // A paused frame stores no answer, so the eight steps give seven reference frames.
        if (s.paused) continue;
        std::vector<std::int32_t> frame;
        for (std::int32_t n : asked) frame.push_back(recorder.getButton(n));
        answers.push_back(frame);
    }
    // The word of the last frame is still the writer's current word.
    const std::vector<std::uint8_t> words = recorder.takeRecordedWords();
    // Seven frames were answered, but the last word is still held by the writer, so six words,
    // twelve bytes, are taken.
    ASSERT_EQ(words.size(), 2 * (answers.size() - 1));
    // The first frame held Z alone, and its word is 0x0010, the same word kFrames begins with for
    // its Z-only frame.
    EXPECT_EQ(words[0], 0x00);
    EXPECT_EQ(words[1], 0x10);
    // Taking the words empties the writer, so a second take returns nothing.
    EXPECT_TRUE(recorder.takeRecordedWords().empty());

    // The player reads an idle backend, so any held answer it gives can only come from the loaded
    // words.
    ScriptedInput idle;
    ScopedInstance<Input> installedIdle(idle);
    g_replayManager->setMode(ReplayManager::kPlayBack);
    DInputObject& player = start();
    // With the replay-stage lock bit set, update plays the loaded words instead of reading the
    // devices.
    player.setLockMask(DInputObject::kLockReplayStage);
    player.loadRecordedWords(words.data(), words.size());
    // frame + 1 < size replays only the six frames whose words were taken, not the seventh that
    // stayed in the writer.
    for (std::size_t frame = 0; frame + 1 < answers.size(); ++frame) {
        SCOPED_TRACE(frame);
        player.update();
        // All three sampled buttons must match frame by frame, including frames where the key and
        // the pad shared a press.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(player.getButton(asked[i]), answers[frame][i]) << asked[i];
    }
}

TEST_F(InputManager, ClearKeyStateEmptiesHistoriesAndQueuesButAWriterResetKeepsTheWordHistory) {
    g_replayManager->setMode(ReplayManager::kRecord);
    DInputObject& input_ = start();
    input.setKey(kDikZ, true);
    // Three updates with Z held leave two stored words, because the third frame's word is still
    // current.
    input_.update();
    input_.update();
    input_.update();
    ASSERT_EQ(input_.getReplayWriter()->getWords().size(), 2u);
    // The writer reset of a captured stage keeps the game's answers.
    input_.takeRecordedWords();
    // The take reset the writer but kept the button history: Z held for three frames still reads
    // 0b111.
    EXPECT_EQ(input_.getButton(0), 0b111);
    // clearKeyState zeroes both histories and the writer's stored words together.
    input_.clearKeyState();
    EXPECT_EQ(input_.getButton(0), 0);
    EXPECT_EQ(input_.getButtonFrame(0), 0);
    EXPECT_EQ(input_.getReplayWriter()->getWords().size(), 0u);
    // The first frame after the clear appends nothing.
    input_.update();
    input_.update();
    // The second update after the clear stores the first frame's word, and since Z is still held
    // that word is 0x0010, written as 0x00, 0x10.
    EXPECT_EQ(input_.getReplayWriter()->getWordBytes(), (std::vector<std::uint8_t>{0x00, 0x10}));

    const std::uint8_t played[] = {0x00, 0x10};
    // Loading two bytes and then clearing leaves the reader with no words left.
    input_.loadRecordedWords(played, sizeof played);
    input_.clearKeyState();
    EXPECT_EQ(input_.getReplayReader()->getRemainingWords(), 0u);
}

TEST_F(InputManager, WithoutGameRecordsOrReplayManagerUpdateDoesNothing) {
    DInputObject& input_ = start();
    input.setKey(kDikZ, true);
    // The global replay manager is null for the rest of this test only, and update then does no
    // work.
    ScopedGlobal noReplayManager(g_replayManager, nullptr);
    // update returns 0 and never reads the keyboard, even with Z held.
    EXPECT_EQ(input_.update(), 0);
    EXPECT_EQ(input.keyboardReads(), 0);
    // Questions still answer from the devices.
    EXPECT_EQ(input_.getButton(0), 0);
    // pollDevice(0) reads the keyboard directly, so the held Z now answers 1 on button 0.
    input_.pollDevice(0);
    EXPECT_EQ(input_.getButton(0), 1);
    // No pad is installed, so device 1, a negative device and pollDeviceNoFrame(7) must each give
    // 0; OR-ing them checks all three at once.
    EXPECT_EQ(input_.pollDevice(1) | input_.pollDevice(-1) | input_.pollDeviceNoFrame(7), 0);
}

TEST_F(InputManager, RawQueriesAskTheJoystickForItsOwnButtonNumbers) {
    input.addController("Pad", "pad-1");
    // A 280-byte key file with the name "Pad" at offset 0 and the 16-byte map at offset 260. Map
    // entry 4, button 0's entry, is 7, and the threshold bytes stay zero.
    writeData("keyconfig.dat", [] {
        std::vector<std::uint8_t> file(280, 0);
        const std::string name = "Pad";
        std::copy(name.begin(), name.end(), file.begin());
        const std::uint8_t map[16] = {100, 101, 102, 103, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0};
        std::copy(std::begin(map), std::end(map), file.begin() + 260);
        return file;
    }());
    DInputObject& input_ = start();
    ASSERT_EQ(input_.getChosenJoystick(), 1);
    // Only pad button 7 is held. The mapped query on button 0 and the raw query on 7 see it, while
    // the raw query on 0 does not.
    input.setButton(0, 7, true);
    input_.update();
    EXPECT_EQ(input_.getButton(0), 1);           // button 0 is pad button 7
    EXPECT_EQ(input_.getButtonRaw(0), 0);        // raw: pad button 0
    EXPECT_EQ(input_.getButtonRaw(7), 1);        // raw: pad button 7
    EXPECT_EQ(input_.getDeviceButtonRaw(1, 7), 1);
    // Raw button 31 is a pad button but not held; -1 is no button at all.
    EXPECT_EQ(input_.getDeviceButtonRaw(1, 31), 0);
    EXPECT_EQ(input_.getDeviceButtonRaw(1, -1), 0);
    EXPECT_EQ(input_.getDeviceButtonRaw(2, 7), 0);  // no such device
    EXPECT_EQ(input_.getDeviceButton(-1, 0), 0);
}

// Numbers that are no virtual button answer 0 on every path, whatever is held
// and whatever the maps hold.
TEST_F(InputManager, NumbersOutsideTheVirtualButtonsAnswerZeroOnEveryPath) {
    input.addController("Pad", "pad-1");
    // Sixteen bytes of 44 point every keyboard entry at the same key, so the maps are as crowded
    // as they can be.
    writeData("keyboardconfig.dat", std::vector<std::uint8_t>(16, 44));
    DInputObject& input_ = start();
    // Every key, every pad button and both axes are held, so any number that slipped through to a
    // map would answer non-zero.
    for (int key = 0; key < 256; ++key) input.setKey(key, true);
    for (int b = 0; b < 32; ++b) input.setButton(0, b, true);
    input.setAxes(0, 1000, 1000);
    input_.update();
    // Shows the held state reached the histories, so the zeros below mean the number itself was
    // refused.
    ASSERT_NE(input_.getButton(0), 0);
    // The probes sit just outside button numbers 0 to 11 and 100 to 103 (-1, 12, 99, 104) and far
    // from them.
    for (std::int32_t n : {-100, -5, -1, 12, 13, 50, 99, 104, 200, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(input_.getDeviceButton(0, n), 0);
        EXPECT_EQ(input_.getDeviceButton(1, n), 0);
        EXPECT_EQ(input_.getDeviceButtonFrame(0, n), 0);
        EXPECT_EQ(input_.getDeviceButtonFrame(1, n), 0);
        EXPECT_EQ(input_.getButton(n), 0);
        EXPECT_EQ(input_.getButtonFrame(n), 0);
    }
}

TEST_F(InputManager, KeyboardMapFromTheKeyboardFile) {
    // Buttons 0 and 1 on A and S; a short file keeps the preset after its bytes.
    writeData("keyboardconfig.dat", {0, 0, 0, 0, kDikA, kDikS});
    DInputObject& input_ = start();
    ASSERT_EQ(input_.hasKeyboardMap(), 1);
    // The file ends after entry 5, so entry 6 keeps the preset 46 and entry 9 keeps the preset 1.
    EXPECT_EQ(input_.getKeyboardMap(6), 46);
    EXPECT_EQ(input_.getKeyboardMap(9), 1);
    // The short file is logged with its byte count.
    EXPECT_TRUE(log.logContains("data\\keyboardconfig.dat が短すぎます (6 バイト)"));
    struct Case {
        int key;
        std::int32_t button;
        std::int32_t mask;
    } cases[] = {
        {kDikA, 0, 1}, {kDikReturn, 0, 1},  // button 0 also answers to Return
        {kDikZ, 0, 0}, {kDikS, 1, 1}, {kDikReturn, 1, 0}, {kDikC, 2, 1}, {kDikEscape, 5, 1},
        {kDikUp, 100, 1}, {kDikRight, 103, 1}, {kDikZ, 6, 0},
    };
    // Return still answers button 0 next to A, Z no longer does because A replaced it, and the
    // direction buttons 100 and 103 answer the arrow keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " button " << c.button);
        input.releaseAllKeys();
        input.setKey(c.key, true);
        input_.update();
        // Only bit 0, the newest frame, is compared, because earlier rows leave their presses in
        // the higher bits.
        EXPECT_EQ(input_.getButton(c.button) & 1, c.mask);
        EXPECT_EQ(input_.getButtonFrame(c.button) & 1, c.mask);
    }
}

// A button entry that names no key of the keyboard takes the button's fixed
// key, one line each; a valid map is used as it stands.
TEST_F(InputManager, KeyboardMapEntriesThatNameNoKeyFallBackToTheFixedKeys) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::vector<std::int32_t> map;      // entries 4..9: buttons 0..5
        std::vector<std::size_t> badEntries;  // logged
    } cases[] = {
        {"all 0xFF", std::vector<std::uint8_t>(16, 0xFF), {44, 45, 46, 29, 47, 1}, {4, 5, 6, 7, 8, 9}},
        {"all zero", std::vector<std::uint8_t>(16, 0x00), {44, 45, 46, 29, 47, 1}, {4, 5, 6, 7, 8, 9}},
        {"one code no keyboard reports",
         {200, 208, 203, 205, kDikA, 84, kDikS, 29, 47, 1, 0, 0, 0, 0, 0, 0}, {kDikA, 45, kDikS, 29, 47, 1}, {5}},
        {"a valid map", {0, 0, 0, 0, kDikA, kDikS, kDikD, kDikF, kDikV, kDikX, 0, 0, 0, 0, 0, 0},
         {kDikA, kDikS, kDikD, kDikF, kDikV, kDikX}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting the lines before this row's start() lets the check below see only the lines
        // this load adds.
        std::size_t linesBefore = log.logLines().size();
        writeData("keyboardconfig.dat", c.file);
        DInputObject& input_ = start();
        for (std::size_t i = 0; i < c.map.size(); ++i)
            EXPECT_EQ(input_.getKeyboardMap(static_cast<std::int32_t>(i + 4)), c.map[i]) << i;
        for (std::int32_t entry : {10, 11, 12, 13, 14, 15})  // no fixed key: kept
            EXPECT_EQ(input_.getKeyboardMap(entry), c.file[static_cast<std::size_t>(entry)]);
        std::vector<std::string> lines = log.logLines();
        std::vector<std::string> expected;
        // Each bad entry adds one line, in entry order, quoting the stored byte and the fixed key
        // taken from c.map[entry - 4].
        for (std::size_t entry : c.badEntries)
            expected.push_back("data\\keyboardconfig.dat の " + std::to_string(entry) + " 番目の値 " +
                               std::to_string(c.file[entry]) + " はキーではないため、既定のキー " +
                               std::to_string(c.map[entry - 4]) + " を使います");
        // The added lines must equal the expected ones exactly, so the valid map and the unflagged
        // entries add nothing.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()), expected);
        // Z starts (button 0), X bombs (button 1), Esc pauses (button 5).
        if (c.file[4] == 0xFF) {
            const std::pair<int, std::int32_t> presses[] = {{kDikZ, 0}, {kDikX, 1}, {kDikEscape, 5}};
            for (const auto& [key, button] : presses) {
                // Releasing everything first leaves the newest bit to the one key pressed.
                input.releaseAllKeys();
                input.setKey(key, true);
                input_.update();
                EXPECT_EQ(input_.getButton(button) & 1, 1) << button;
            }
        }
    }
}

TEST_F(InputManager, KeyAssignsAreBoundedAndResetReplayReaderFollowsTheSetting) {
    DInputObject& input_ = start();
    input_.setKeyAssign(15, 9);  // index above 11 writes button 11
    input_.setKeyAssign(-3, 8);  // negative writes button 0
    EXPECT_EQ(input_.getKeyAssign(11), 9);
    EXPECT_EQ(input_.getKeyAssign(0), 8);
    // Reads are not clamped the way writes are: any index outside 0 to 11 answers 0.
    for (std::int32_t index : {-1, 12, 100, -100000}) EXPECT_EQ(input_.getKeyAssign(index), 0) << index;
    // Clearing restores the assignments from the stored map, undoing both writes: button 0 reads 0
    // and button 11 reads 11 again.
    input_.clearKeyConfig();
    EXPECT_EQ(input_.getKeyAssign(11), 11);
    EXPECT_EQ(input_.getKeyAssign(0), 0);

    // Four bytes are two words.
    const std::uint8_t words[] = {0x00, 0x10, 0x00, 0x10};
    input_.loadRecordedWords(words, sizeof words);
    // With replay setting 0 the reset keeps both loaded words; with setting 1 it empties the
    // reader.
    g_systemInfo->setReplay(0);
    input_.resetReplayReader();
    EXPECT_EQ(input_.getReplayReader()->getRemainingWords(), 2u);
    g_systemInfo->setReplay(1);
    input_.resetReplayReader();
    EXPECT_EQ(input_.getReplayReader()->getRemainingWords(), 0u);

    // init already set 0x8, so setting 0x14 gives 0x1C, and clearing 0x10 and 0x1 leaves 0xC.
    input_.setLockMask(0x14);
    input_.clearLockMask(0x10 | 0x1);
    EXPECT_EQ(input_.getLockMask(), 0x8 | 0x4);
    input_.clearLockMask(0x1);  // none of the bits set: nothing changes
    EXPECT_EQ(input_.getLockMask(), 0xC);
}
