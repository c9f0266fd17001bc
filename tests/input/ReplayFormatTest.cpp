// The replay file layout and the input coding, pinned by literal bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "input/ReplayFormat.h"
#include "input/ReplayFileBuilder.h"
#include "platform/Clock.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "services/NamePool.h"
#include "services/SystemInfo.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {

// Splits each 16-bit word into two bytes, high byte first, so 0x1234 becomes 0x12, 0x34; the
// coder's input is this big-endian byte stream.
std::vector<std::uint8_t> wordBytes(const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> b;
    for (auto w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return b;
}

}  // namespace

TEST(ReplayFormat, CodingCasesGiveTheseBytesAndExpandBack) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> words;
        std::vector<std::uint8_t> coded;
    };
    // Each coded stream starts with a big-endian length word, the expanded size in bytes, followed
    // by count, high, low triples. 600 words give 1200 = 0x04B0 and runs of 254, 254 and 92, so no
    // run passes 254. 255 sevens and then an eight give 0x01FE = 510, with one run of 254. Equal
    // words that are not adjacent, as in "w1 w2 w1", each get their own triple.
    std::vector<Case> cases = {
        {"600 equal", std::vector<std::uint16_t>(600, 0x1234),
         {0x00, 0x00, 0x04, 0xB0, 254, 0x12, 0x34, 254, 0x12, 0x34, 92, 0x12, 0x34}},
        {"w1 w2 w1", {0x0001, 0x8002, 0x0001}, {0, 0, 0, 6, 1, 0x00, 0x01, 1, 0x80, 0x02, 1, 0x00, 0x01}},
        {"single", {0xABCD}, {0, 0, 0, 2, 1, 0xAB, 0xCD}},
        {"254 then other", [] { auto v = std::vector<std::uint16_t>(254, 7); v.push_back(8); return v; }(),
         {0, 0, 0x01, 0xFE, 254, 0, 7, 1, 0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = wordBytes(c.words);
        size_t codedLength = 0;
        // The size passed is in bytes, not words; codedLength receives the coded size, which must
        // match the returned vector's size.
        auto coded = CompressInputWords(bytes.data(), bytes.size(), codedLength);
        EXPECT_EQ(coded, c.coded);
        EXPECT_EQ(codedLength, c.coded.size());
        // Expansion is asked for exactly the input's byte count, so each case checks the round
        // trip byte for byte.
        EXPECT_EQ(ExpandInputWords(c.coded.data(), c.coded.size(), bytes.size()), bytes);
    }
    // Preset to a nonzero value so the check below proves that a null input also resets it to
    // zero, not only that it returns nothing.
    size_t codedLength = 99;
    EXPECT_TRUE(CompressInputWords(nullptr, 4, codedLength).empty());
    EXPECT_EQ(codedLength, 0u);
}

TEST(ReplayFormat, ExpansionStaysInsideBlockAndBuffer) {
    // Length word larger than the buffer, a zero count, a partial last triple.
    const std::vector<std::uint8_t> coded = {0, 0, 0, 40, 3, 0, 5, 0, 0, 6, 9, 0, 7, 2, 0};
    // With room for 8 bytes, the length word 40 is not obeyed. Three copies of 0x0005 fill 6 bytes
    // and the zero-count triple adds nothing. The run of nine 0x0007 is cut to one word, and the
    // trailing two bytes are never read.
    auto out = ExpandInputWords(coded.data(), coded.size(), 8);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 5, 0, 5, 0, 5, 0, 7}));
    // Runs ending early leave zeros, never old memory.
    auto shortRuns = ExpandInputWords(coded.data(), 7, 10);
    EXPECT_EQ(shortRuns, (std::vector<std::uint8_t>{0, 5, 0, 5, 0, 5, 0, 0, 0, 0}));
    // A stream holding only its length word expands to the requested size in zeros, while a null
    // stream yields an empty vector.
    EXPECT_EQ(ExpandInputWords(coded.data(), 4, 6), std::vector<std::uint8_t>(6, 0));
    EXPECT_TRUE(ExpandInputWords(nullptr, 4, 6).empty());
}

TEST(ReplayFormat, DifficultyCodesSwapThreeAndFour) {
    // Codes 3 and 4 trade places while 0, 1, 2, 5 and 6 map to themselves; 7 and -1, outside that
    // range, both give 0.
    const std::pair<int, std::uint32_t> table[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}, {5, 5}, {6, 6}, {7, 0}, {-1, 0}};
    for (auto [d, code] : table) EXPECT_EQ(DifficultyCode(d), code) << d;
}

TEST(ReplayFormat, ParsesHeaderNameDateAndStageMasks) {
    LoggedTest log;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> nameBytes;
        std::string expected;
    };
    // The 8-byte name field at offset 20 ends at a NUL or, as the second case shows, at a 0x80
    // byte; with neither, all eight bytes are kept.
    const Case names[] = {{"AB", {'A', 'B', 0, 0, 0, 0, 0, 0}, "AB"},
                          {"0x80", {'A', 'B', 'C', 0x80, 'D', 'E', 'F', 'G'}, "ABC"},
                          {"no end", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        auto file = buildReplayFile({});
        std::memcpy(file.data() + 20, c.nameBytes.data(), 8);
        file[28] = 'Z';  // the date's first byte follows the name: never part of it
        ReplayData replay;
        ASSERT_EQ(ParseReplayHeader(replay, file.data(), file.size()), S_OK);
        EXPECT_EQ(replay.name, c.expected);
        EXPECT_EQ(replay.score, 1234u);
    }
    auto dated = buildReplayFile({});
    ReplayData replay0;
    ASSERT_EQ(ParseReplayHeader(replay0, dated.data(), dated.size()), S_OK);
    // Date fields are printed without zero padding, so day 3, hour 9 and minute 5 appear as "3
    // 9:5"; the builder's default name keeps its two trailing spaces.
    EXPECT_EQ(replay0.date, "2026/12/3 9:5");
    EXPECT_EQ(replay0.name, "TESTER  ");
    // 0x15: stages 1, 2, 3; 0x31: stages 1 and 3.
    EXPECT_EQ(StagesInMask(0x15), (std::vector<int>{1, 2, 3}));
    // Each stage takes two bits starting at bit 2 × (stage − 1), and any nonzero pair lists it.
    // 0x31 has 1 at bits 0–1 and 3 at bits 4–5, while bits 2–3 are zero, so stage 2 is absent.
    EXPECT_EQ(StagesInMask(0x31), (std::vector<int>{1, 3}));
    auto bad = buildReplayFile({});
    // Replacing the first magic byte 'R' makes the header parse fail with E_FAIL.
    bad[0] = 'X';
    ReplayData replay;
    EXPECT_EQ(ParseReplayHeader(replay, bad.data(), bad.size()), E_FAIL);
}

TEST(ReplayFormat, HeaderAndRecordsWrittenAtTheirOffsets) {
    LoggedTest log;
    FakeClock clock;
    LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 3;
    t.hour = 9;
    t.minute = 5;
    clock.setLocalTime(t);
    ScopedInstance<Clock> installedClock(clock);
    SystemInfo systemInfo;
    ScopedGlobal systemInfoGlobal(g_systemInfo, &systemInfo);
    GameInfo gameInfo;
    ScopedGlobal gameInfoGlobal(g_gameInfo, &gameInfo);
    g_gameInfo->setMyNameChar(0, 'A');
    g_gameInfo->setMyNameChar(1, 'B');
    g_gameInfo->commitMyName();
    g_gameInfo->setMachineId(0x01020304, 0x05060708);
    g_gameInfo->setGameFlag(0, 7);
    g_gameInfo->setGameFlag(99, 9);
    g_gameInfo->setVar(internName("vorlytype"), 3.0f);
    g_gameInfo->setVar(internName("weapontype"), 2.0f);
    g_gameInfo->setVar(internName("practice_mode"), 1.0f);

    struct Case {
        float difficulty;
        std::uint32_t mode;
    };
    // Bits 4–7 of the mode word carry DifficultyCode of the difficulty variable, so difficulty 3
    // gives 0x2142 and difficulty 4 gives 0x2132.
    for (auto c : {Case{3.0f, 0x2142}, Case{4.0f, 0x2132}}) {
        g_gameInfo->setVar(internName("difficulty"), c.difficulty);
        ReplayData replay;
        replay.score = 0x00ABCDEF;
        auto stage = std::make_shared<StageReplayData>();
        stage->field(4) = 0x1003;
        stage->field(22) = 0x11223344;
        replay.stages[3] = stage;
        replay.stages[1] = std::make_shared<StageReplayData>();
        replay.stages[1]->field(4) = 1;
        // Prefilled with 0xEE so that any checked byte the header builder leaves unwritten shows
        // up below.
        std::vector<std::uint8_t> b(512, 0xEE);
        BuildReplayHeader(replay, b.data());
        // Version 1.0 of a default configuration: 0x100.
        std::vector<std::uint8_t> head(b.begin(), b.begin() + 44);
        // The layout runs as follows. Magic "RPL\0", then version 0x100, then the mode word at
        // 8–11 and the score 0x00ABCDEF at 12–15. Stage mask 0x31 sits at 16–19: stage 1's field 4
        // = 1 at bits 0–1 and stage 3's 0x1003 giving 3 at bits 4–5. Next come the name "AB"
        // padded with spaces to 8 bytes and the date 0x00089033 = 561203 = (2026 − 1970) × 10000 +
        // 12 × 100 + 3. The time 0x389 = 905 = 9 × 100 + 5 follows, then the two machine id words.
        EXPECT_EQ(head, (std::vector<std::uint8_t>{'R', 'P', 'L', 0, 0, 0, 0x01, 0x00, 0, 0, (std::uint8_t)(c.mode >> 8),
                                                   (std::uint8_t)c.mode, 0, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0x31, 'A', 'B',
                                                   ' ', ' ', ' ', ' ', ' ', ' ', 0x00, 0x08, 0x90, 0x33, 0, 0, 0x03,
                                                   0x89, 1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.begin() + 64), std::vector<std::uint8_t>(20, 0));
        // Game flags start at byte 64, one byte each, so flag 0 lands at 64 and flag 99 at 163.
        EXPECT_EQ(b[64], 7);
        EXPECT_EQ(b[163], 9);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 164, b.begin() + 172), std::vector<std::uint8_t>(8, 0));
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 172, b.end()), std::vector<std::uint8_t>(340, 7));

        // A stage record is 128 bytes and field n sits at byte 4 × (n − 1): field 4 = 0x1003 at
        // 12–15 and field 22 at 84–87, with the 40 bytes after it zeroed.
        std::vector<std::uint8_t> rec(128, 0xEE);
        WriteStageRecord(replay, 3, rec.data());
        EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 12, rec.begin() + 16), (std::vector<std::uint8_t>{0, 0, 0x10, 3}));
        EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 84, rec.begin() + 88),
                  (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 88, rec.end()), std::vector<std::uint8_t>(40, 0));
        std::vector<std::uint8_t> untouched(128, 0xEE);
        // Stage 2 holds no data in this replay, so its record buffer must come back exactly as it
        // went in.
        WriteStageRecord(replay, 2, untouched.data());
        EXPECT_EQ(untouched, std::vector<std::uint8_t>(128, 0xEE));
    }
}

// Headless runs write replays on virtual time: its date is a real one, so
// the stored date and time words read back as the date they stand for.
TEST(ReplayFormat, VirtualTimeDatesAReplayWithARealDate) {
    FakeClock clock;
    ScopedInstance<Clock> installedClock(clock);
    ReplayData replay;
    std::vector<std::uint8_t> b(512, 0);
    // This FakeClock is given no local time, so the header is dated from the clock's own default.
    BuildReplayHeader(replay, b.data());
    // (2008 - 1970) x 10000 + 10 x 100 + 3 = 381003, and 12:00.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 28, b.begin() + 36),
              (std::vector<std::uint8_t>{0x00, 0x05, 0xD0, 0x4B, 0x00, 0x00, 0x04, 0xB0}));
    // The same call also fills replay.date, in the unpadded form the parser produces.
    EXPECT_EQ(replay.date, "2008/10/3 12:0");
}

TEST(ReplayFormat, TestBuiltFileParsesAndPassesChecks) {
    LoggedTest log;
    // Stage 1 holds 600 words of 0x0010 in runs of 254, 254 and 92 with score 500. Stage 3 holds
    // 0x0001, 0x0002, 0x0001 with score 900 and field 21 = 4. Their states 1 and 3 give mask 0x31.
    auto file = buildReplayFile({{1, 1, {{254, 0x10}, {254, 0x10}, {92, 0x10}}, 500, 0, 600},
                                 {3, 3, {{1, 1}, {1, 2}, {1, 1}}, 900, 4, 3}});
    std::string problem;
    ASSERT_TRUE(CheckReplayBytes(file.data(), file.size(), problem)) << problem;
    ReplayData replay;
    ASSERT_EQ(ParseReplayHeader(replay, file.data(), file.size()), S_OK);
    EXPECT_EQ(replay.stageMask, 0x31u);
    // Stage records follow the 512-byte header in 128-byte steps, so stage 1's record is at 512
    // and stage 3's at 640; the whole file is passed so the block a record points to can be read
    // from it.
    EXPECT_EQ(ParseStageRecord(replay, 1, file.data() + 512, file.data(), file.size()), S_OK);
    EXPECT_EQ(ParseStageRecord(replay, 3, file.data() + 640, file.data(), file.size()), S_OK);
    const auto& s3 = *replay.stages.at(3);
    // Field 2 is the expanded block size in bytes: 3 words give 6 here, and stage 1's 600 words
    // give 1200.
    EXPECT_EQ(s3.field(2), 6u);
    EXPECT_EQ(s3.field(3), 900u);
    EXPECT_EQ(s3.field(21), 4u);
    EXPECT_EQ(ExpandInputWords(s3.block.data(), s3.block.size(), s3.field(2)),
              (std::vector<std::uint8_t>{0, 1, 0, 2, 0, 1}));
    EXPECT_EQ(replay.stages.at(1)->field(2), 1200u);
}
