/*
 * Exercises the three record files (the score file, the ranking cache file and the read-text file)
 * through their write and read functions, checking byte layouts, checksums, length checks and the
 * copies kept beside each file. The fixture supplies a game folder, a log (log_) and a machine
 * adapter (machine_). The fill helpers give every section distinct values, so a word stored at the
 * wrong offset shows up. keptCopyCases gives one save/read pair per file, so the copy-keeping
 * tests run the same steps on each file. Tests write through the real functions, then inspect or
 * edit the bytes with readBytes and writeBytes before reading back; reads return 0 on success and
 * 1 otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RecordFileFixture.h"
#include "records/CacheFile.h"
#include "records/MachineId.h"
#include "records/OnlineTables.h"
#include "records/TextReadFile.h"
#include "services/Crc32.h"
#include "services/LittleEndianWords.h"

namespace {
constexpr const char* kScoreLine = "スコアデータのチェックサムが一致しません";
constexpr const char* kCacheLine = "キャッシュデータのチェックサムが一致しません";
constexpr const char* kTextLine = "既読データのチェックサムが一致しません";

// Wraps the checksum over a string's bytes for the known-value and thread tests.
std::uint32_t crcOf(const std::string& text) { return crc32(text.data(), text.size()); }

// Distinct contents in every part of the score file.
void fillScoreRecord(ScoreRecordFields& record) {
    // Ranking word is (d*3 + t)*100000 + i*100 + w, so d=1, t=2, i=99, w=27 gives 509927 and no
    // two words match; entry 100, the spare one, is filled too although the file does not store
    // it.
    for (int d = 0; d < 4; ++d)
        for (int t = 0; t < 3; ++t)
            for (std::size_t i = 0; i < 101; ++i)
                for (std::size_t w = 0; w < 28; ++w)
                    record.tables.ranking(d, t)[i][w] = static_cast<std::uint32_t>((d * 3 + t) * 100000 + i * 100 + w);
    // Route score is 7000 + 10d + t + i: d=1, t=2, i=2 gives 7014, the value checked at its offset
    // in the layout test.
    for (int d = 0; d < 3; ++d)
        for (int t = 0; t < 3; ++t)
            for (std::size_t i = 0; i < 3; ++i) record.tables.route(d, t)[i][ScoreEntry::kScore] = 7000 + 10 * d + t + i;
    record.machineId = {0xCAFE, 0xBEEF};
    record.playerName = packName("PLAYER 1");
    for (std::size_t i = 0; i < 9; ++i) record.reachStage[i] = 0x1111u * (i + 1);
    for (std::size_t i = 0; i < 8; ++i) record.endingBits[i] = 1u << i;
    // clear() drops whatever the record held; then every fifth id from 0 to 125 gets id*(m+1), so
    // map 2 holds 375 at id 125 and nothing at 126.
    for (int m = 0; m < 3; ++m) {
        record.savedFlags[m].clear();
        for (int id = 0; id < 128; id += 5) record.savedFlags[m][id] = id * (m + 1);
    }
}

// Compares only entries 0..99 of each ranking table because the spare entry 100 is not written to
// the file; ASSERT_EQ returns at the first differing entry instead of printing thousands of
// failures.
void expectSameScoreRecord(ScoreRecordFields& a, ScoreRecordFields& b) {
    for (int d = 0; d < 4; ++d)
        for (int t = 0; t < 3; ++t)
            for (std::size_t i = 0; i < 100; ++i)
                ASSERT_EQ(a.tables.ranking(d, t)[i].words, b.tables.ranking(d, t)[i].words) << d << t << i;
    for (int d = 0; d < 3; ++d)
        for (int t = 0; t < 3; ++t)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(a.tables.route(d, t)[i].words, b.tables.route(d, t)[i].words);
    EXPECT_EQ(a.machineId, b.machineId);
    EXPECT_EQ(a.playerName, b.playerName);
    EXPECT_EQ(a.reachStage, b.reachStage);
    EXPECT_EQ(a.endingBits, b.endingBits);
    for (int m = 0; m < 3; ++m)
        for (int id = 0; id < 128; ++id) EXPECT_EQ(a.savedFlags[m][id], b.savedFlags[m][id]);
}

// Builds twelve replies, one per table: reply n has mode ((n/3)<<4)|(n%3) and score 1000+n, so
// reply 11 has mode 0x32 (d=3, t=2) and score 1011. fillRankingCache is called after
// fillOnlineScores so the cache tables take the replies.
void fillCache(OnlineTables& tables) {
    std::vector<ScoreEntry> records(100);
    std::vector<ScoreEntry> all;
    for (std::uint32_t n = 0; n < 12; ++n) {
        ScoreEntry record;
        record[ScoreEntry::kMode] = ((n / 3) << 4) | (n % 3);
        record[ScoreEntry::kScore] = 1000 + n;
        all.push_back(record);
    }
    tables.fillOnlineScores(all);
    tables.fillRankingCache();
}

// Each record file with a way to save records that carry a mark and to read
// the mark back.
struct KeptCopyCase {
    const char* file;
    // The same path with backslashes, as it appears in log lines.
    const char* windowsPath;
    // The line logged when this file's checksum fails.
    const char* mismatch;
    std::size_t offset;                         // a byte under the checksum
    std::function<int(std::uint32_t)> save;     // saves records that carry the mark
    std::function<std::uint32_t()> read;        // the mark read back, 0 for the defaults
};

// Offsets: 16 + 4*kScore is the score word of ranking(0,0) entry 0 just past the 16-byte header; 4
// + 4*kScore is the same word past the cache's 4-byte header; 8 is the first byte of the single
// id, covered because the count is 1. Flipping a bit there breaks the checksum and would also
// change the mark.
std::vector<KeptCopyCase> keptCopyCases() {
    return {
        {"data/score.dat", "data\\score.dat", kScoreLine, 16 + 4 * ScoreEntry::kScore,
         [](std::uint32_t mark) {
             ScoreRecordFields record;
             fillScoreRecord(record);
             record.tables.ranking(0, 0)[0][ScoreEntry::kScore] = mark;
             return writeScoreFileContents(record.fields());
         },
         [] {
             ScoreRecordFields record;
             ScoreFileFields fields = record.fields();
             // A failed read yields 0, a value no save here uses as a mark.
             return readScoreFile(fields) == 0 ? record.tables.ranking(0, 0)[0][ScoreEntry::kScore] : 0u;
         }},
        {"data/cache.dat", "data\\cache.dat", kCacheLine, 4 + 4 * ScoreEntry::kScore,
         [](std::uint32_t mark) {
             OnlineTables tables;
             ScoreEntry record;
             record[ScoreEntry::kScore] = mark;
             tables.fillOnlineScores(std::vector<ScoreEntry>{record});
             tables.fillRankingCache();
             return writeCacheFile(tables);
         },
         [] {
             OnlineTables tables;
             // Rank 0 of table d=0, t=0 is where the lone reply, whose mode word is 0, lands.
             return readCacheFile(tables) == 0 ? (*tables.cacheEntry(0, 0, 0))[ScoreEntry::kScore] : 0u;
         }},
        {"data/textread.dat", "data\\textread.dat", kTextLine, 8,
         [](std::uint32_t mark) { return writeTextReadFile({mark}); },
         [] {
             ReadTextIds ids;
             // An empty set after a successful read also yields 0.
             return readTextReadFile(ids) == 0 && !ids.empty() ? *ids.begin() : 0u;
         }},
    };
}
}  // namespace

class RecordFiles : public RecordFileTest {};

TEST_F(RecordFiles, Crc32OfKnownInputs) {
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789".
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf(""), 0u);
    EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // Chained updates give the same checksum as one pass.
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // One pass equals the complement of the running state: update from the initial state over
    // bytes 0..3, continue over 4..8, then invert.
    std::uint32_t state = crc32Update(crc32InitialState(), bytes, bytes + 4);
    EXPECT_EQ(~crc32Update(state, bytes + 4, bytes + 9), 0xCBF43926u);
    EXPECT_EQ(reverseBits32(0x00000001u), 0x80000000u);
    EXPECT_EQ(reverseBits8(0x01), 0x80);
}

TEST_F(RecordFiles, TextReadFileBytes) {
    ASSERT_EQ(writeTextReadFile({3, 1, 2}), 0);
    // CRC over the first 3 bytes only (01 00 00), the count, the ids ascending.
    EXPECT_EQ(readBytes("data/textread.dat"),
              (std::vector<std::uint8_t>{0x25, 0xB3, 0x83, 0xFE, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    // An empty set writes count 0 and a checksum over zero bytes, giving eight zero bytes.
    ASSERT_EQ(writeTextReadFile({}), 0);
    EXPECT_EQ(readBytes("data/textread.dat"), std::vector<std::uint8_t>(8, 0));
}

TEST_F(RecordFiles, TextReadChecksumCoversOnlyTheFirstNBytes) {
    ASSERT_EQ(writeTextReadFile({1, 2, 3}), 0);
    std::vector<std::uint8_t> bytes = readBytes("data/textread.dat");
    bytes[8 + 3] = 0x7F;  // the fourth byte of the id array is outside the checksum
    writeBytes("data/textread.dat", bytes);
    // ids starts with 99 so the check below shows a successful read replaces the set instead of
    // adding to it.
    ReadTextIds ids{99};
    EXPECT_EQ(readTextReadFile(ids), 0);
    // The first id was stored as 01 00 00 00; setting byte 11 to 0x7F gives 0x7F000001, accepted
    // because only bytes 8..10 are checked for a count of 3.
    EXPECT_EQ(ids, (ReadTextIds{0x7F000001u, 2, 3}));

    bytes[8 + 2] = 0x01;  // the third byte is inside it
    writeBytes("data/textread.dat", bytes);
    // Byte 10 was 00 when the checksum was taken, so the read now fails and logs.
    EXPECT_EQ(readTextReadFile(ids), 1);
    EXPECT_TRUE(log_.logContains(kTextLine));
}

TEST_F(RecordFiles, RoundTrips) {
    ScoreRecordFields written;
    fillScoreRecord(written);
    ScoreFileFields writtenFields = written.fields();
    ASSERT_EQ(writeScoreFileContents(writtenFields), 0);
    // 139036 = 9×100 ranking entries of 112 bytes (100800) + 27 route entries (3024) + 3×100
    // ranking entries (33600) + 2 name, 9 reach and 8 ending words (76) + 3×128 flag words (1536).
    EXPECT_EQ(readBytes("data/score.dat").size(), 16u + 139036u);
    ScoreRecordFields read;
    ScoreFileFields readFields = read.fields();
    ASSERT_EQ(readScoreFile(readFields), 0);
    expectSameScoreRecord(written, read);

    OnlineTables cache;
    fillCache(cache);
    ASSERT_EQ(writeCacheFile(cache), 0);
    // 12 tables × 100 entries × 112 bytes = 134400 after the 4-byte checksum.
    EXPECT_EQ(readBytes("data/cache.dat").size(), 4u + 134400u);
    OnlineTables cacheRead;
    ASSERT_EQ(readCacheFile(cacheRead), 0);
    for (int d = 0; d < 4; ++d)
        for (int t = 0; t < 3; ++t)
            for (int rank = 0; rank < 100; ++rank)
                ASSERT_EQ(cacheRead.cacheEntry(rank, d, t)->words, cache.cacheEntry(rank, d, t)->words);
    // Reply 11, mode 0x32, lands at rank 11 of table d=3, t=2.
    EXPECT_EQ(cacheRead.cacheEntry(11, 3, 2)->score(), 1011u);

    // Includes 0 and 0xFFFFFFFF to show the extreme ids survive the round trip.
    const ReadTextIds ids{5, 0xFFFFFFFFu, 17, 0};
    ASSERT_EQ(writeTextReadFile(ids), 0);
    ReadTextIds idsRead;
    ASSERT_EQ(readTextReadFile(idsRead), 0);
    EXPECT_EQ(idsRead, ids);
    // A clean round trip logs nothing.
    EXPECT_EQ(log_.logLines().size(), 0u);
}

// Stored files rely on every section's offset, not only on a round trip.
TEST_F(RecordFiles, ScoreAndCacheFilesPlaceEachSectionAtItsOffset) {
    ScoreRecordFields written;
    fillScoreRecord(written);
    ScoreFileFields writtenFields = written.fields();
    ASSERT_EQ(writeScoreFileContents(writtenFields), 0);
    std::vector<std::uint8_t> score = readBytes("data/score.dat");
    ASSERT_EQ(score.size(), 139052u);
    // loadWordLE reads the little-endian word at a byte offset; entryWord adds 112 bytes per entry
    // and 4 per word.
    auto word = [&](std::size_t offset) { return loadWordLE(score.data() + offset); };
    auto entryWord = [&](std::size_t base, std::size_t entry, std::size_t w) { return word(base + 112 * entry + 4 * w); };

    // The checksum covers only the body from byte 16, leaving the machine id words at 4 and 8
    // outside it.
    EXPECT_EQ(word(0), crc32(score.data() + 16, 139036));
    EXPECT_EQ(word(4), 0xCAFEu);
    EXPECT_EQ(word(8), 0xBEEFu);
    // The fourth header word is written as 0.
    EXPECT_EQ(word(12), 0u);
    // Ranking tables of d = 0..2 from 16, 100 entries each in order 3d + t:
    // the spare entry 100 is not stored.
    EXPECT_EQ(entryWord(16, 0, 0), written.tables.ranking(0, 0)[0][0]);
    // Table 3d+t for d=1, t=2 is table 5, so its entry 99 is entry 599 counted from 16.
    EXPECT_EQ(entryWord(16, 100 * 5 + 99, 27), written.tables.ranking(1, 2)[99][27]);
    EXPECT_EQ(entryWord(16, 100 * 8 + 99, 27), written.tables.ranking(2, 2)[99][27]);
    // Route tables from 100816, three entries each in order 3d + t.
    EXPECT_EQ(entryWord(100816, 0, ScoreEntry::kScore), 7000u);
    EXPECT_EQ(entryWord(100816, 3 * 5 + 2, ScoreEntry::kScore), 7000u + 10 + 2 + 2);
    EXPECT_EQ(entryWord(100816, 3 * 8 + 2, ScoreEntry::kScore), 7000u + 20 + 2 + 2);
    // Ranking tables of d = 3 from 103840, t = 0..2.
    EXPECT_EQ(entryWord(103840, 0, 0), written.tables.ranking(3, 0)[0][0]);
    EXPECT_EQ(entryWord(103840, 100 * 2 + 99, 27), written.tables.ranking(3, 2)[99][27]);
    EXPECT_EQ(word(137440), written.playerName[0]);
    EXPECT_EQ(word(137444), written.playerName[1]);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(word(137448 + 4 * i), written.reachStage[i]) << i;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(word(137484 + 4 * i), written.endingBits[i]) << i;
    // Saved flags 0..127 of the three maps in turn; a missing id is 0.
    for (std::size_t m = 0; m < 3; ++m) {
        // Map m starts at 137516 + 512m; id 125 holds 125*(m+1) as fillScoreRecord set it, and id
        // 126 was never set.
        EXPECT_EQ(word(137516 + 512 * m + 4 * 125), static_cast<std::uint32_t>(125 * (m + 1))) << m;
        EXPECT_EQ(word(137516 + 512 * m + 4 * 126), 0u) << m;
    }

    OnlineTables cache;
    fillCache(cache);
    ASSERT_EQ(writeCacheFile(cache), 0);
    std::vector<std::uint8_t> cached = readBytes("data/cache.dat");
    ASSERT_EQ(cached.size(), 134404u);
    EXPECT_EQ(loadWordLE(cached.data()), crc32(cached.data() + 4, 134400));
    // Table n = 3d + t holds its reply's record at rank n: d = 0..2 from 4,
    // d = 3 from 100804.
    for (std::size_t n = 0; n < 12; ++n) {
        // Table n starts 11200n bytes after its section base and its reply sits 112n bytes further
        // in, at rank n: for n=10, base 100804 + 11200, then 1120 more.
        std::size_t base = n < 9 ? 4 + 100 * 112 * n : 100804 + 100 * 112 * (n - 9);
        EXPECT_EQ(loadWordLE(cached.data() + base + 112 * n + 4 * ScoreEntry::kScore), 1000u + n) << n;
        EXPECT_EQ(loadWordLE(cached.data() + base + 112 * n + 4 * ScoreEntry::kMode), ((n / 3) << 4) | (n % 3)) << n;
    }
}

// Each case writes all three files afresh, flips bit 4 of one byte in one file and reads only that
// file; the checks on the records of the other two readers then hold trivially.
TEST_F(RecordFiles, FlippedByteGivesTheLineAndKeepsTheDefaults) {
    struct Case {
        const char* file;
        std::size_t offset;
        const char* line;
    };
    // Offset 0 damages the stored checksum itself; 4 + 134399 is the last body byte of the cache;
    // offset 4 is the text-read count.
    const Case cases[] = {
        {"data/score.dat", 0, kScoreLine},            // the checksum itself
        {"data/score.dat", 16 + 5000, kScoreLine},    // a ranking entry
        {"data/score.dat", 137516 + 16, kScoreLine},  // a saved flag
        {"data/cache.dat", 4 + 134399, kCacheLine},
        {"data/textread.dat", 8, kTextLine},
        {"data/textread.dat", 4, kTextLine},  // the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " @" + std::to_string(c.offset));
        ScoreRecordFields written;
        fillScoreRecord(written);
        ScoreFileFields writtenFields = written.fields();
        ASSERT_EQ(writeScoreFileContents(writtenFields), 0);
        OnlineTables cache;
        fillCache(cache);
        ASSERT_EQ(writeCacheFile(cache), 0);
        ASSERT_EQ(writeTextReadFile({1, 2, 3, 4}), 0);

        std::vector<std::uint8_t> bytes = readBytes(c.file);
        bytes[c.offset] ^= 0x10;
        writeBytes(c.file, bytes);

        ScoreRecordFields read;
        ScoreFileFields readFields = read.fields();
        OnlineTables cacheRead;
        ReadTextIds ids{42};
        int result = std::string(c.file) == "data/score.dat"   ? readScoreFile(readFields)
                     : std::string(c.file) == "data/cache.dat" ? readCacheFile(cacheRead)
                                                               : readTextReadFile(ids);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(log_.logContains(c.line));
        ScoreRecordFields defaults;
        // On failure the record keeps the values a fresh ScoreRecordFields holds.
        EXPECT_EQ(read.tables.ranking(1, 1)[3].words, defaults.tables.ranking(1, 1)[3].words);
        EXPECT_EQ(read.playerName, defaults.playerName);
        EXPECT_TRUE(read.savedFlags[0].empty());
        EXPECT_EQ(cacheRead.cacheEntry(0, 0, 0)->words, ScoreEntry().words);
        EXPECT_EQ(ids, ReadTextIds{42});
    }
}

TEST_F(RecordFiles, LengthsThatDoNotFitCountAsMismatch) {
    // Packs words little-endian into bytes for hand-made file contents.
    auto words = [](std::initializer_list<std::uint32_t> list) {
        std::vector<std::uint8_t> bytes(list.size() * 4);
        std::size_t at = 0;
        for (std::uint32_t w : list) storeWordLE(bytes.data() + 4 * at++, w);
        return bytes;
    };
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::uint8_t> bytes;
        const char* line;
    };
    // "count past the file" claims 3 ids but holds 2; "half a header" is 4 of the 8 header bytes;
    // the cache body of 100900 bytes is neither 100800 (nine tables) nor 134400 (twelve); the
    // short score body is one byte under 139036.
    std::vector<Case> cases = {
        // 4n wraps to 4 in 32 bits; the checksum of 0 bytes would match 0.
        {"count whose 4n wraps", "data/textread.dat", words({0, 0x40000001u, 7}), kTextLine},
        {"count past the file", "data/textread.dat", words({0, 3, 1, 2}), kTextLine},
        {"half a header", "data/textread.dat", words({0}), kTextLine},
        {"cache between the two forms", "data/cache.dat", std::vector<std::uint8_t>(4 + 100800 + 100, 0), kCacheLine},
        {"cache shorter than the older form", "data/cache.dat", std::vector<std::uint8_t>(100, 0), kCacheLine},
        {"score body cut short", "data/score.dat", std::vector<std::uint8_t>(16 + 139035, 0), kScoreLine},
        {"score header cut short", "data/score.dat", std::vector<std::uint8_t>(10, 0), kScoreLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file, c.bytes);
        ScoreRecordFields read;
        ScoreFileFields readFields = read.fields();
        OnlineTables cacheRead;
        ReadTextIds ids{42};
        std::size_t linesBefore = log_.logLines().size();
        int result = std::string(c.file) == "data/score.dat"   ? readScoreFile(readFields)
                     : std::string(c.file) == "data/cache.dat" ? readCacheFile(cacheRead)
                                                               : readTextReadFile(ids);
        EXPECT_EQ(result, 1);
        // Exactly one new line per case: the length failure is reported as the mismatch line and
        // nothing else.
        ASSERT_EQ(log_.logLines().size(), linesBefore + 1);
        EXPECT_EQ(log_.logLines().back(), c.line);
        EXPECT_EQ(ids, ReadTextIds{42});
        // Removes the file so it does not carry into later cases.
        std::filesystem::remove(log_.root().path() / c.file);
    }
}

TEST_F(RecordFiles, LongerFilesAreReadAndTheOlderCacheFormFillsNineTables) {
    ASSERT_EQ(writeTextReadFile({1, 2}), 0);
    std::vector<std::uint8_t> bytes = readBytes("data/textread.dat");
    bytes.insert(bytes.end(), {9, 9, 9, 9});  // left over from an earlier, longer set
    writeBytes("data/textread.dat", bytes);
    ReadTextIds ids;
    // Bytes past count ids are ignored and the read succeeds.
    EXPECT_EQ(readTextReadFile(ids), 0);
    EXPECT_EQ(ids, (ReadTextIds{1, 2}));

    OnlineTables cache;
    fillCache(cache);
    ASSERT_EQ(writeCacheFile(cache), 0);
    bytes = readBytes("data/cache.dat");
    // Cuts the cache to nine tables and recomputes the checksum over the 100800 bytes left, making
    // a valid file of the older form.
    bytes.resize(4 + 100800);
    storeWordLE(bytes.data(), crc32(bytes.data() + 4, 100800));
    writeBytes("data/cache.dat", bytes);
    OnlineTables cacheRead;
    ASSERT_EQ(readCacheFile(cacheRead), 0);
    // Table 8 (d=2, t=2) keeps reply 8 at rank 8, while the d=3 tables, absent from the older
    // form, keep their defaults.
    EXPECT_EQ(cacheRead.cacheEntry(8, 2, 2)->score(), 1008u);
    EXPECT_EQ(cacheRead.cacheEntry(9, 3, 0)->words, ScoreEntry().words);
    EXPECT_FALSE(log_.logContains(kCacheLine));
}

TEST_F(RecordFiles, MachineIdentityFromTheHeaderOrTheAdapter) {
    struct Case {
        const char* name;
        bool fileExists;
        std::uint32_t header0, header1;
        bool adapter;
        std::array<std::uint32_t, 2> expected;
    };
    // Adapter bytes 11 22 33 44 55 66 give words 0x44332211 and 0x6655: the first four bytes
    // little-endian, then the last two. A header of two zero words is replaced by these; any other
    // header is kept. Without a file the read returns 1 yet still takes the adapter's words.
    const Case cases[] = {
        {"no file: the adapter", false, 0, 0, true, {0x44332211u, 0x6655u}},
        {"zero header: the adapter", true, 0, 0, true, {0x44332211u, 0x6655u}},
        {"another machine's header is kept", true, 0, 5, true, {0, 5}},
        {"no adapter: the words stay", false, 0, 0, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_.root().path() / "data/score.dat");
        if (c.fileExists) {
            ScoreRecordFields written;
            written.machineId = {c.header0, c.header1};
            ScoreFileFields writtenFields = written.fields();
            ASSERT_EQ(writeScoreFileContents(writtenFields), 0);
        }
        // Clearing the address stands for a machine with no adapter.
        if (!c.adapter) machine_.address.reset();
        ScoreRecordFields read;
        ScoreFileFields readFields = read.fields();
        EXPECT_EQ(readScoreFile(readFields), c.fileExists ? 0 : 1);
        EXPECT_EQ(read.machineId, c.expected);
        // Restores the adapter for the next case, since the line above may have cleared it.
        machine_.address = HardwareAddress{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    }
    EXPECT_FALSE(log_.logContains(kScoreLine));
}

TEST_F(RecordFiles, MachineIdWordsStampOnlyAnExistingScoreFile) {
    const std::array<std::uint32_t, 2> id{0x01020304u, 0x0506u};
    // Without a score file the stamp returns 1, and the next check shows it creates none.
    EXPECT_EQ(writeMachineIdWords(id), 1);
    EXPECT_FALSE(log_.root().exists("data/score.dat"));

    ScoreRecordFields written;
    fillScoreRecord(written);
    ScoreFileFields writtenFields = written.fields();
    ASSERT_EQ(writeScoreFileContents(writtenFields), 0);
    std::vector<std::uint8_t> before = readBytes("data/score.dat");
    EXPECT_EQ(writeMachineIdWords(id), 0);
    std::vector<std::uint8_t> after = readBytes("data/score.dat");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(loadWordLE(after.data() + 4), 0x01020304u);
    EXPECT_EQ(loadWordLE(after.data() + 8), 0x0506u);
    // Only bytes 4..11 change; the stored checksum at 0..3 still matches because it covers bytes
    // from 16 on.
    EXPECT_TRUE(std::equal(after.begin() + 12, after.end(), before.begin() + 12));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 4, before.begin()));
}

TEST_F(RecordFiles, FailedSaveIsLoggedAndLeavesTheOldFile) {
    ASSERT_EQ(writeTextReadFile({1}), 0);
    ScoreRecordFields record;
    ScoreFileFields fields = record.fields();
    ASSERT_EQ(writeScoreFileContents(fields), 0);
    std::vector<std::uint8_t> oldText = readBytes("data/textread.dat");
    std::vector<std::uint8_t> oldScore = readBytes("data/score.dat");
    // A temporary file cannot be created where a folder of its name stands.
    for (const char* blocked : {"data/textread.dat.tmp", "data/score.dat.tmp", "data/cache.dat.tmp"})
        std::filesystem::create_directories(log_.root().path() / blocked);
    EXPECT_EQ(writeTextReadFile({1, 2}), 1);
    EXPECT_EQ(writeScoreFileContents(fields), 1);
    // Stamping the machine id goes through the score file's temporary file, so it fails and logs
    // like a score save.
    EXPECT_EQ(writeMachineIdWords(std::array<std::uint32_t, 2>{1, 2}), 1);
    EXPECT_EQ(writeCacheFile(OnlineTables()), 1);
    // Each failure logs two lines: one naming the blocked temporary path with backslashes, then
    // one for the file whose save failed.
    EXPECT_EQ(log_.logLines(), (std::vector<std::string>{"data\\textread.dat.tmp はフォルダーのため書き込めません",
                                                         "既読データの保存に失敗しました",
                                                         "data\\score.dat.tmp はフォルダーのため書き込めません",
                                                         "スコアデータの保存に失敗しました",
                                                         "data\\score.dat.tmp はフォルダーのため書き込めません",
                                                         "スコアデータの保存に失敗しました",
                                                         "data\\cache.dat.tmp はフォルダーのため書き込めません",
                                                         "キャッシュデータの保存に失敗しました"}));
    // The old files are untouched because the temporary file could not be made.
    EXPECT_EQ(readBytes("data/textread.dat"), oldText);
    EXPECT_EQ(readBytes("data/score.dat"), oldScore);
    // The cache never existed, and a failed save does not create it.
    EXPECT_FALSE(log_.root().exists("data/cache.dat"));
}

TEST_F(RecordFiles, GameFolderWithoutDataFolderSavesNothingQuietly) {
    // Saves return 1, log nothing and do not create the data folder.
    std::filesystem::remove_all(log_.root().path() / "data");
    ScoreRecordFields record;
    ScoreFileFields fields = record.fields();
    EXPECT_EQ(writeScoreFileContents(fields), 1);
    EXPECT_EQ(writeCacheFile(OnlineTables()), 1);
    EXPECT_EQ(writeTextReadFile({}), 1);
    EXPECT_TRUE(log_.logLines().empty());
    EXPECT_FALSE(log_.root().exists("data"));
}

TEST_F(RecordFiles, MissingFilesGiveOneAndNoLine) {
    ScoreRecordFields read;
    ScoreFileFields readFields = read.fields();
    OnlineTables cache;
    ReadTextIds ids{7};
    // Absent files read as 1 without logging, and ids keeps 7.
    EXPECT_EQ(readScoreFile(readFields), 1);
    EXPECT_EQ(readCacheFile(cache), 1);
    EXPECT_EQ(readTextReadFile(ids), 1);
    EXPECT_EQ(ids, ReadTextIds{7});
    EXPECT_TRUE(log_.logLines().empty());
}

// The first use of the checksum may come from several threads at once (the
// network worker and the main thread): every one must see the whole table.
TEST(RecordFilesThreads, FirstChecksumUseFromManyThreads) {
    // Atomic because all eight threads increment it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Eight threads compute 50 checksums each with no barrier between them.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&wrong] {
            for (int n = 0; n < 50; ++n)
                if (crcOf("123456789") != 0xCBF43926u) ++wrong;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A file that fails its checksum is moved aside to "<name>.bad" before the
// first save over it, so the records in it are not destroyed by the defaults.
TEST_F(RecordFiles, ADamagedFileIsSetAsideBeforeTheFirstSave) {
    struct Case {
        const char* file;
        const char* windowsPath;
        std::size_t offset;
    };
    // Each offset lies under its file's checksum: a ranking byte of the score body, byte 77 of the
    // cache body, and byte 9, the second byte of the first id, inside the 4 bytes covered for a
    // count of 4.
    const Case cases[] = {
        {"data/score.dat", "data\\score.dat", 16 + 5000},
        {"data/cache.dat", "data\\cache.dat", 4 + 77},
        {"data/textread.dat", "data\\textread.dat", 9},
    };
    // Reads the case's file into throwaway records and returns only the result code.
    auto readIt = [](const Case& c) {
        ScoreRecordFields read;
        ScoreFileFields fields = read.fields();
        OnlineTables cache;
        ReadTextIds ids;
        std::string file = c.file;
        return file == "data/score.dat" ? readScoreFile(fields)
               : file == "data/cache.dat" ? readCacheFile(cache)
                                          : readTextReadFile(ids);
    };
    // Saves default records to the case's file.
    auto writeIt = [](const Case& c) {
        ScoreRecordFields defaults;
        std::string file = c.file;
        return file == "data/score.dat" ? writeScoreFileContents(defaults.fields())
               : file == "data/cache.dat" ? writeCacheFile(OnlineTables())
                                          : writeTextReadFile({});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScoreRecordFields written;
        fillScoreRecord(written);
        ASSERT_EQ(writeScoreFileContents(written.fields()), 0);
        OnlineTables cache;
        fillCache(cache);
        ASSERT_EQ(writeCacheFile(cache), 0);
        ASSERT_EQ(writeTextReadFile({1, 2, 3, 4}), 0);
        // An earlier damaged file is kept: this one takes the next number.
        const std::string earlier = std::string(c.file) + ".bad";
        // Occupies ".bad" so the damaged file must go to ".bad2".
        writeBytes(earlier, {'o', 'l', 'd'});
        const std::string bad = std::string(c.file) + ".bad2";

        std::vector<std::uint8_t> damaged = readBytes(c.file);
        damaged[c.offset] ^= 0x01;
        writeBytes(c.file, damaged);
        ASSERT_EQ(readIt(c), 1);

        const std::string line =
            std::string("破損した ") + c.windowsPath + " を " + c.windowsPath + ".bad2 として残しました";
        // A read alone neither moves the file nor logs this line; both happen at the next save.
        EXPECT_FALSE(log_.logContains(line));
        ASSERT_EQ(writeIt(c), 0);
        // The set-aside file holds the damaged bytes exactly, and the earlier one is left alone.
        EXPECT_EQ(readBytes(bad), damaged);
        EXPECT_EQ(readBytes(earlier), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_TRUE(log_.logContains(line));
        EXPECT_EQ(readIt(c), 0);  // the defaults were saved whole

        // Only the first save after the mismatch sets a file aside; a file that
        // reads well, or none at all, is saved over as before.
        ASSERT_EQ(writeIt(c), 0);
        ASSERT_EQ(readIt(c), 0);
        ASSERT_EQ(writeIt(c), 0);
        std::filesystem::remove(log_.root().path() / c.file);
        ASSERT_EQ(readIt(c), 1);
        ASSERT_EQ(writeIt(c), 0);
        EXPECT_EQ(readBytes(bad), damaged);
        std::vector<std::string> lines = log_.logLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
        std::filesystem::remove(log_.root().path() / bad);
        std::filesystem::remove(log_.root().path() / earlier);
    }
}

// With ".bad" to ".bad99" all taken, the save goes over the damaged file
// rather than stop saving for good; the kept ones stay as they are.
TEST_F(RecordFiles, WithEveryNameForDamagedFilesTakenTheSaveGoesOn) {
    const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
    writeBytes("data/textread.dat.bad", kept);
    // Fills ".bad" and ".bad2" through ".bad99", the names tried for a damaged file.
    for (int n = 2; n <= 99; ++n) writeBytes("data/textread.dat.bad" + std::to_string(n), kept);
    // Three bytes are less than the 8-byte header, so the read fails.
    writeBytes("data/textread.dat", {1, 2, 3});
    ReadTextIds ids;
    ASSERT_EQ(readTextReadFile(ids), 1);
    ASSERT_EQ(writeTextReadFile({5}), 0);
    EXPECT_TRUE(log_.logContains("破損した data\\textread.dat を残す名前が残っていないため、上書きします"));
    EXPECT_EQ(readTextReadFile(ids), 0);
    EXPECT_EQ(ids, ReadTextIds{5});
    EXPECT_EQ(readBytes("data/textread.dat.bad99"), kept);
    // No name beyond ".bad99" is tried.
    EXPECT_FALSE(log_.root().exists("data/textread.dat.bad100"));
}

// Every save keeps the whole file it replaces as "<name>.old": after two
// saves and a flipped bit, the records of the first save are back. With both
// copies damaged the records keep their defaults, and later saves set both
// damaged files aside instead of writing over them.
TEST_F(RecordFiles, ADamagedFileGivesWayToTheCopyKeptByTheSaveBefore) {
    for (const KeptCopyCase& c : keptCopyCases()) {
        SCOPED_TRACE(c.file);
        const std::string file = c.file;
        const std::string windowsPath = c.windowsPath;
        // Flips bit 0 at the offset and returns the damaged bytes for later comparison.
        auto damage = [this](const std::string& name, std::size_t offset) {
            std::vector<std::uint8_t> bytes = readBytes(name);
            bytes[offset] ^= 0x01;
            writeBytes(name, bytes);
            return bytes;
        };
        // The mark, 1 to 5, tells which save's records a read returns.
        ASSERT_EQ(c.save(1), 0);
        ASSERT_EQ(c.save(2), 0);
        ASSERT_EQ(c.save(2), 0);  // the same records again: the kept copy stays the first save
        EXPECT_EQ(c.read(), 2u);

        damage(file, c.offset);
        // The read falls back to ".old", which holds save 1, and logs both the mismatch and the
        // fallback line.
        EXPECT_EQ(c.read(), 1u);
        EXPECT_TRUE(log_.logContains(c.mismatch));
        EXPECT_TRUE(log_.logContains(windowsPath + " の代わりに " + windowsPath + ".old を読み込みました"));

        // Both copies damaged: the defaults, one line for each copy.
        ASSERT_EQ(c.save(3), 0);  // sets the damaged file aside; the kept copy stays
        std::vector<std::uint8_t> damagedFile = damage(file, c.offset);
        // ".old" still holds save 1, since save 3 set the damaged file aside instead of keeping
        // it.
        std::vector<std::uint8_t> damagedCopy = damage(file + ".old", c.offset);
        std::size_t linesBefore = log_.logLines().size();
        // With both copies failing, the records stay at their defaults, which read as 0.
        EXPECT_EQ(c.read(), 0u);
        std::vector<std::string> lines = log_.logLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()),
                  (std::vector<std::string>{c.mismatch, windowsPath + ".old も壊れているため、既定値を使います"}));

        // Two saves later both damaged files are still there.
        ASSERT_EQ(c.save(4), 0);
        ASSERT_EQ(c.save(5), 0);
        EXPECT_EQ(readBytes(file + ".bad2"), damagedFile);
        EXPECT_EQ(readBytes(file + ".old.bad"), damagedCopy);
        EXPECT_EQ(c.read(), 5u);
        damage(file, c.offset);
        // After save 5, ".old" holds save 4.
        EXPECT_EQ(c.read(), 4u);
    }
}

// A kept copy damaged where no read of this run saw it is checked before a
// save replaces it, and set aside under the next free name like a damaged
// record file; a whole one is replaced as before.
TEST_F(RecordFiles, ADamagedKeptCopyIsSetAsideBeforeASaveReplacesIt) {
    const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
    for (const KeptCopyCase& c : keptCopyCases()) {
        SCOPED_TRACE(c.file);
        const std::string kept = std::string(c.file) + ".old";
        const std::string windowsKept = std::string(c.windowsPath) + ".old";
        ASSERT_EQ(c.save(1), 0);
        const std::vector<std::uint8_t> first = readBytes(c.file);
        std::vector<std::uint8_t> damagedCopy = first;
        damagedCopy[c.offset] ^= 0x01;
        // Replaces ".old" with a damaged copy of save 1's bytes and occupies ".old.bad".
        writeBytes(kept, damagedCopy);
        writeBytes(kept + ".bad", earlier);

        // Before replacing ".old", save 2 checks it: the damaged copy moves to ".old.bad2" and
        // ".old" then holds save 1's file.
        ASSERT_EQ(c.save(2), 0);
        EXPECT_EQ(readBytes(kept + ".bad2"), damagedCopy);
        EXPECT_EQ(readBytes(kept + ".bad"), earlier);
        EXPECT_EQ(readBytes(kept), first);
        EXPECT_TRUE(log_.logContains("破損した " + windowsKept + " を " + windowsKept + ".bad2 として残しました"));

        // ".old" was whole this time, so it is simply replaced and no ".old.bad3" appears.
        ASSERT_EQ(c.save(3), 0);
        EXPECT_FALSE(log_.root().exists(kept + ".bad3"));
        EXPECT_EQ(c.read(), 3u);
        std::vector<std::uint8_t> damagedFile = readBytes(c.file);
        damagedFile[c.offset] ^= 0x01;
        writeBytes(c.file, damagedFile);
        EXPECT_EQ(c.read(), 2u);  // the copy the last save kept
    }
}
