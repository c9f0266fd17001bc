/*
 * Tests SystemInfo's defaults, the reading and writing of the 11-word settings file
 * data/gameconfig.dat, the machine survey and the no-dialog flag file. wordBytes and fileWords
 * turn words into bytes and back, so a case can write a file, run loadGameConfig, let the record
 * go out of scope so it writes the file back, and then compare the result. configFields gathers
 * the record's fields in the file's word order. Each test runs inside a TempRoot or LoggedTest,
 * which gives the relative paths used here their own folder and lets a test count log lines.
 */
#include "services/SystemInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PollingClock.h"
#include "platform/Machine.h"
#include "services/DebugInfo.h"
#include "services/GameConfigFile.h"
#include "services/Managers.h"
#include "shell/WinMain.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

namespace {
// Packs each word as four bytes, least significant first, the layout fileWords reads back; for
// example 0x01020304 becomes the bytes 04 03 02 01.
std::string wordBytes(std::initializer_list<std::uint32_t> words) {
    std::string bytes;
    for (std::uint32_t word : words) {
        // The char cast keeps only the low 8 bits of each shifted value, so a shift of 24 leaves
        // just the top byte.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(word >> (8 * i)));
    }
    return bytes;
}

// Reads back at most the first 11 whole words of the file, the inverse of wordBytes; a tail past
// byte 44 and any trailing partial word are ignored, so tests compare only the fields.
std::vector<std::uint32_t> fileWords(const TempRoot& root) {
    std::string bytes = root.readFile("data/gameconfig.dat");
    std::vector<std::uint32_t> words;
    // The at + 4 <= size test stops before a partial word, and the limit of 11 words skips any
    // tail bytes.
    for (size_t at = 0; at + 4 <= bytes.size() && words.size() < 11; at += 4) {
        std::uint32_t word = 0;
        // Casting to uint8_t before widening stops a byte above 0x7F from sign-extending into the
        // upper bits of the word.
        for (int i = 0; i < 4; ++i) word |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
        words.push_back(word);
    }
    return words;
}

// The fields the settings file carries, in word order.
std::array<std::uint32_t, 11> configFields(const SystemInfo& info) {
    // The order must follow the file: for example word 5 is bpp, and words 7 and 8 are drawBg and
    // online.
    return {info.getVolume0(),    info.getVolume1(),         info.getVolume2(),  info.getMaxContinue(),
            info.isWindowed(),    info.getBpp(),             info.getForce60fps(), info.getDrawBg(),
            info.getOnline(),     info.getReadSkipEnable(),  info.isWideCompress()};
}
}  // namespace

// Compares every getter of a fresh record with one table of numbers, then checks that setAllStage
// sets its flag to 1.
TEST(SystemInfoDefaults, FreshRecordHoldsTheDefaults) {
    TempRoot root;
    SystemInfo info;
    EXPECT_EQ(info.getTitle(), "VorlyEngine");
    EXPECT_EQ(info.getScriptVersion(), "");
    // Each value is paired with its name so a failed EXPECT reports the field; the bool getters
    // become 0 or 1.
    const std::vector<std::pair<const char*, std::uint32_t>> expected = {
        {"width", info.getWidth()},          {"height", info.getHeight()},
        {"bpp", info.getBpp()},              {"vsync", info.getVsync()},
        {"dialog", info.isDialogEnabled()},  {"scroll", info.getScroll()},
        {"windowed", info.isWindowed()},     {"collisionDisplay", info.getCollisionDisplay()},
        {"debugDisplay", info.getDebugDisplay()}, {"systemType", info.getSystemType()},
        {"replayEnable", info.getReplayEnable()}, {"screenChange", info.getScreenChange()},
        {"effectTarget", info.isEffectTargetEnabled()}, {"drawBg", info.getDrawBg()},
        {"force60fps", info.getForce60fps()}, {"imgArchive", info.getImgArchive()},
        {"noDamage", info.getNoDamage()},    {"flagDebug", info.getFlagDebug()},
        {"noGameOver", info.getNoGameOver()}, {"allStage", info.getAllStage()},
        {"online", info.getOnline()},        {"readSkipEnable", info.getReadSkipEnable()},
        {"wideCompress", info.isWideCompress()}, {"forceNoPractice", info.getForceNoPractice()},
        {"runtimeSwitch", info.getRuntimeSwitch()}, {"volume0", info.getVolume0()},
        {"volume1", info.getVolume1()},      {"volume2", info.getVolume2()},
        {"maxContinue", info.getMaxContinue()}, {"versionMajor", info.getVersionMajor()},
        {"versionMinor", info.getVersionMinor()},
    };
    // Entry i here belongs to entry i of the named list: 640 and 480 are width and height, and the
    // last two, 1 and 0, are versionMajor and versionMinor.
    const std::vector<std::uint32_t> defaults = {640, 480, 32, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0,
                                                 0,   0,   0,  0, 1, 1, 0, 0, 1, 5, 5, 5, 3, 1, 0};
    // Stops the test before the index loop if one list gains an entry the other lacks, so the loop
    // never reads past the shorter list.
    ASSERT_EQ(expected.size(), defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(expected[i].second, defaults[i]) << expected[i].first;
    EXPECT_EQ(info.getReplay(), 0);

    info.setAllStage();
    EXPECT_EQ(info.getAllStage(), 1u);
}

// The snapshot taken before loading is compared with the one taken after, so a missing file must
// leave all 11 fields unchanged.
TEST(SystemInfoGameConfig, MissingFileLeavesTheDefaults) {
    TempRoot root;
    SystemInfo info;
    std::array<std::uint32_t, 11> before = configFields(info);
    loadGameConfig(info);
    EXPECT_EQ(configFields(info), before);
}

// Each case writes 11 words and a tail, loads them, then checks the fields, the log lines for
// out-of-range words and the .bad copy once the record is gone.
TEST(SystemInfoGameConfig, WordsAreReadIntoTheirFields) {
    struct Case {
        std::array<std::uint32_t, 11> words;
        std::array<std::uint32_t, 11> fields;
    };
    // Fields: volume0..2, continues, windowed, bpp, force60fps, drawBg, online, readSkip, wideCompress.
    const Case cases[] = {
        // All zero: background and network on (words 7 and 8 are inverted), 32-bit colour.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 32, 0, 1, 1, 0, 0}},
        // Word 5 set means 16-bit colour.
        {{1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 1, 16, 1, 0, 0, 1, 1}},
        {{5, 0, 5, 99, 0, 1, 0, 1, 0, 1, 0}, {5, 0, 5, 99, 0, 16, 0, 0, 1, 1, 0}},
        // Numbers out of range (a volume above 5, a continue count above 99)
        // give their fields the defaults; every switch word is read by "not
        // zero" whatever its value.
        {{9, 8, 7, 6, 2, 7, 3, 4, 5, 6, 7}, {5, 5, 5, 6, 1, 16, 1, 0, 0, 1, 1}},
        {{6, 0x80000000u, 1, 100, 0, 0x100, 0, 0, 0xFFFFFFFFu, 0, 2},
         {5, 5, 1, 3, 0, 16, 0, 1, 0, 0, 1}},
        {{5, 5, 5, 3, 0xFFFFFFFFu, 0, 0, 0x80000000u, 0, 1, 0xFFFFFFFFu}, {5, 5, 5, 3, 1, 32, 0, 0, 1, 1, 1}},
    };
    // Traced on the fourth case: words 0 to 2 (9, 8, 7) are volumes above 5, so each reads as 5
    // and is logged; with the .bad line that makes four log lines.
    for (const Case& c : cases) {
        // A new LoggedTest per case gives it a fresh folder and log, so line counts do not carry
        // over between cases.
        LoggedTest log;
        std::string bytes;
        for (std::uint32_t word : c.words) bytes += wordBytes({word});
        const std::string tail = "tail";
        // The tail past the 44 bytes of words checks that the write-back keeps bytes it does not
        // parse.
        log.root().writeFile("data/gameconfig.dat", bytes + tail);
        {
            // The block ends the record before the checks below, so the file they read is the one
            // written when it was released.
            SystemInfo info;
            loadGameConfig(info);
            EXPECT_EQ(configFields(info), c.fields) << "first word " << c.words[0];
        }
        // One line per word out of range, naming it, its value and the default used.
        std::size_t outOfRange = 0;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            // The limit comes from GameConfigFile's own table, so the expected count follows that
            // table rather than numbers fixed in the test.
            if (c.words[i] <= GameConfigFile::kLargestWord[i]) continue;
            ++outOfRange;
            EXPECT_TRUE(log.logContains("data\\gameconfig.dat の " + std::to_string(i) + " 番目の値 " +
                                        std::to_string(c.words[i]) + " は範囲外のため、既定値 " +
                                        std::to_string(GameConfigFile::kDefaultWord[i]) + " を使います"))
                << "word " << i;
        }
        // Written back at release: the tail is untouched. A file with a word
        // out of range is damaged: it is first kept whole as ".bad".
        EXPECT_EQ(log.root().readFile("data/gameconfig.dat").substr(44), tail);
        // With every word in range nothing at all is logged, and no .bad copy appears.
        if (outOfRange == 0) {
            EXPECT_FALSE(log.root().exists("data/gameconfig.dat.bad"));
            EXPECT_EQ(log.logLines().size(), 0u);
        } else {
            // The .bad copy holds the bytes exactly as first written, tail included, not the
            // corrected words.
            EXPECT_EQ(log.root().readFile("data/gameconfig.dat.bad"), bytes + tail);
            // One line per word out of range plus the line about the .bad copy; the fourth case
            // gives 3 + 1 = 4.
            EXPECT_EQ(log.logLines().size(), outOfRange + 1);
            EXPECT_TRUE(log.logContains("破損した data\\gameconfig.dat を data\\gameconfig.dat.bad として残しました"));
        }
    }
}

TEST(SystemInfoGameConfig, EveryWordReadAndWrittenBackAsItsField) {
    // Each word in turn holds 0, 1, 2, 7 and 0xFFFFFFFF, the others their
    // defaults: the field it gives, and the word the release writes back. A
    // switch word is read as zero or not zero and written back as 0 or 1.
    const std::uint32_t values[] = {0, 1, 2, 7, 0xFFFFFFFFu};
    struct Case {
        std::size_t word;
        std::array<std::uint32_t, 5> field;    // for each value
        std::array<std::uint32_t, 5> written;  // for each value
    } cases[] = {
        {0, {0, 1, 2, 5, 5}, {0, 1, 2, 5, 5}},
        {1, {0, 1, 2, 5, 5}, {0, 1, 2, 5, 5}},
        {2, {0, 1, 2, 5, 5}, {0, 1, 2, 5, 5}},
        {3, {0, 1, 2, 7, 3}, {0, 1, 2, 7, 3}},
        {4, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
        {5, {32, 16, 16, 16, 16}, {0, 1, 1, 1, 1}},
        {6, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
        {7, {1, 0, 0, 0, 0}, {0, 1, 1, 1, 1}},
        {8, {1, 0, 0, 0, 0}, {0, 1, 1, 1, 1}},
        {9, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
        {10, {0, 1, 1, 1, 1}, {0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (std::size_t v = 0; v < std::size(values); ++v) {
            SCOPED_TRACE("word " + std::to_string(c.word) + " = " + std::to_string(values[v]));
            LoggedTest log;
            std::string bytes;
            for (std::size_t i = 0; i < GameConfigFile::kWordCount; ++i)
                bytes += wordBytes({i == c.word ? values[v] : GameConfigFile::kDefaultWord[i]});
            log.root().writeFile("data/gameconfig.dat", bytes);
            {
                SystemInfo info;
                loadGameConfig(info);
                EXPECT_EQ(configFields(info)[c.word], c.field[v]);
            }
            // For example, word 5 set to 7 reads as bpp 16 and is written back as 1, and word 3
            // set to 0xFFFFFFFF, above 99, reads and is written back as its default 3.
            EXPECT_EQ(fileWords(log.root())[c.word], c.written[v]);
            // Only a number out of its range is logged, and the file holding
            // it set aside (one more line) before the release writes.
            const bool outOfRange = c.field[v] != values[v] && c.word < 4;
            // Two lines: one naming the out-of-range word and one about the .bad copy.
            EXPECT_EQ(log.logLines().size(), outOfRange ? 2u : 0u);
            EXPECT_EQ(log.root().exists("data/gameconfig.dat.bad"), outOfRange);
        }
    }
}

TEST(SystemInfoGameConfig, FieldsAreWrittenAsWords) {
    struct Case {
        std::function<void(SystemInfo&)> set;
        std::vector<std::uint32_t> words;
    };
    // In the third case bpp 24 is stored as 1, like 16, windowed 5 as 1, and drawBg 3, being on,
    // as 0; untouched fields write their defaults.
    const Case cases[] = {
        {[](SystemInfo&) {}, {5, 5, 5, 3, 1, 0, 0, 0, 0, 1, 0}},
        // Background and network off are stored as 1; any colour depth but 32 as 1.
        {[](SystemInfo& s) {
             s.setVolume0(1); s.setVolume1(2); s.setVolume2(0); s.setMaxContinue(9);
             s.setWindowed(0); s.setBpp(16); s.setForce60fps(1); s.setDrawBg(0);
             s.setOnline(0); s.setReadSkipEnable(0); s.setWideCompress(1);
         },
         {1, 2, 0, 9, 0, 1, 1, 1, 1, 0, 1}},
        {[](SystemInfo& s) { s.setBpp(24); s.setWindowed(5); s.setDrawBg(3); }, {5, 5, 5, 3, 1, 1, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        TempRoot root;
        // The data folder must exist first; without it nothing is written, as the failed-writes
        // test shows.
        std::filesystem::create_directory(root.path() / "data");
        SystemInfo info;
        c.set(info);
        saveGameConfig(info);
        // With no earlier file there is no tail, so the file is exactly 11 words of 4 bytes.
        EXPECT_EQ(root.readFile("data/gameconfig.dat").size(), 44u);
        EXPECT_EQ(fileWords(root), c.words);
    }
}

TEST(SystemInfoGameConfig, ShortFileAppliesOnlyTheWholeWords) {
    TempRoot root;
    // Four whole words, then two bytes of a fifth: the windowed word is cut short.
    root.writeFile("data/gameconfig.dat", wordBytes({1, 2, 3, 0}) + std::string(2, '\0'));
    SystemInfo info;
    loadGameConfig(info);
    // Words 0 to 3 are applied as written. The cut-short windowed word and every word after it
    // keep their defaults: 1, 32, 0, 1, 1, 1, 0.
    EXPECT_EQ(configFields(info), (std::array<std::uint32_t, 11>{1, 2, 3, 0, 1, 32, 0, 1, 1, 1, 0}));
}

TEST(SystemInfoGameConfig, LongerFileKeepsItsTailWhenWritten) {
    TempRoot root;
    const std::string tail = "tail bytes \x01\x02\x03 kept";
    root.writeFile("data/gameconfig.dat", wordBytes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) + tail);
    {
        SystemInfo info;
        loadGameConfig(info);
    }
    // The destructor wrote the same words back: the file is unchanged.
    std::string written = root.readFile("data/gameconfig.dat");
    ASSERT_EQ(written.size(), 44 + tail.size());
    EXPECT_EQ(written.substr(44), tail);
    // Eleven 1s read as 16-bit colour with background and network off, and each is written back as
    // 1, so the words match the file's.
    EXPECT_EQ(fileWords(root), (std::vector<std::uint32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));

    // This record never read the file, yet its save still replaces only the first 44 bytes and
    // keeps the tail.
    SystemInfo changed;
    changed.setVolume0(7);
    changed.setOnline(0);
    saveGameConfig(changed);
    written = root.readFile("data/gameconfig.dat");
    EXPECT_EQ(written.substr(44), tail);
    // Word 0 holds the 7 as set and word 8 holds 1 because online is 0; drawBg's default of on is
    // written as 0.
    EXPECT_EQ(fileWords(root), (std::vector<std::uint32_t>{7, 5, 5, 3, 1, 0, 0, 0, 1, 1, 0}));
}

TEST(SystemInfoGameConfig, FailedWritesKeepTheOldFileAndAreLogged) {
    {
        // No "data" folder: nothing is written, created or logged.
        LoggedTest test;
        { SystemInfo info; }
        EXPECT_FALSE(test.root().exists("data"));
        EXPECT_FALSE(test.logContains("gameconfig"));
    }
    {
        // The temporary file cannot be made: the good file stays as it was.
        LoggedTest test;
        const std::string good = wordBytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0});
        test.root().writeFile("data/gameconfig.dat", good);
        // A folder with the temporary file's name makes creating that file fail; the checks below
        // show that the real file is left as it was and a failure line is logged.
        std::filesystem::create_directory(test.root().path() / "data" / "gameconfig.dat.tmp");
        { SystemInfo info; }
        EXPECT_EQ(test.root().readFile("data/gameconfig.dat"), good);
        EXPECT_TRUE(test.logContains("data\\gameconfig.dat の書き込みに失敗しました"));
    }
}

TEST(SystemInfoSurvey, LogsTheMachineFromItsProbes) {
    LoggedTest test;
    FixedMachine machine;
    machine.os = {"Linux", "6.1.0-18-amd64", "#1 SMP", "x86_64"};
    machine.memory.memoryLoad = 85;
    machine.memory.totalPhys = 34359738368ull;  // 32 GiB: beyond 32-bit counts
    machine.memory.availPhys = 5000000000ull;
    machine.tsc = 1000;
    machine.tscStep = 3000000000ull;  // counts in the measured second
    PollingClock clock;
    // The polling clock stays installed for the whole test, so the one-second wait in the survey
    // advances it to 1000 ms.
    ScopedInstance<Clock> installedClock(clock);

    SystemInfo info;
    {
        ScopedInstance<Machine> installedMachine(machine);
        EXPECT_EQ(info.surveyMachine(), 0);
    }
    // 3,000,000,000 counts in the measured second give 3000 MHz.
    EXPECT_EQ(info.getCpuClockMhz(), 3000u);
    EXPECT_EQ(clock.nowMs(), 1000u) << "the measurement waits one second of the timer";
    // 5,000,000,000 bytes show as 5000, so memory is reported in units of 1,000,000 bytes; the
    // total of 34359738368 likewise becomes 34359 in the log.
    EXPECT_EQ(info.getAvailableMemory(), 5000u);
    EXPECT_EQ(info.getOsVersion().recordSize, 148u);

    // Only the lines logged after this point are compared, since earlier steps may log too.
    size_t first = test.logLines().size();
    info.logMachineSurvey();
    std::vector<std::string> lines = test.logLines();
    ASSERT_EQ(lines.size(), first + 9);
    const std::vector<std::string> expected = {
        std::string(kAsterisks79),
        "コンピュータの能力を調査中",
        "",
        "オペレーティングシステム   = Linux  6.1 (Build 0)",
        "CPU クロック数（実測値）   = 3000 MHz",
        "物理メモリの総量           = 34359 MB",
        "利用可能な物理メモリ       = 5000 MB",
        "メモリ使用率               = 85 %",
        "",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end()), expected);
}

TEST(SystemInfoSurvey, OsVersionTextsFromTheKernelRelease) {
    struct Case {
        const char* sysname;
        const char* release;
        const char* name;
        const char* version;
        const char* build;
    };
    // In each case the name is the sysname followed by one space. An empty release gives 0.0 and
    // build 0, and a major number too large for 32 bits reads as 4294967295.
    const Case cases[] = {
        {"Linux", "6.1.0-18-amd64", "Linux ", "6.1", "0"},
        {"Linux", "5.10.70000", "Linux ", "5.10", "4464"},  // the build keeps its low 16 bits
        {"Linux", "4.19", "Linux ", "4.19", "0"},
        {"", "", " ", "0.0", "0"},
        {"Linux", "99999999999.7.1", "Linux ", "4294967295.7", "1"},
    };
    for (const Case& c : cases) {
        FixedMachine machine;
        // Only sysname and release feed these three texts; the other two fields are left empty.
        machine.os = {c.sysname, c.release, "", ""};
        TempRoot root;
        SystemInfo info;
        {
            ScopedInstance<Machine> installedMachine(machine);
            info.probeOs();
        }
        EXPECT_EQ(info.getOsName(), c.name) << c.release;
        EXPECT_EQ(info.getOsVersionText(), c.version) << c.release;
        EXPECT_EQ(info.getOsBuild(), c.build) << c.release;
    }
}

TEST(SystemInfoNoDialog, FlagFileIsCreatedAndFound) {
    TempRoot root;
    EXPECT_FALSE(noDialogFileExists());
    createNoDialogFile();
    EXPECT_TRUE(noDialogFileExists());
    // The flag file is created empty.
    EXPECT_EQ(root.readFile("nodialog.txt"), "");

    root.writeFile("nodialog.txt", "kept");
    createNoDialogFile();
    // An existing flag file is found and kept, not overwritten.
    EXPECT_EQ(root.readFile("nodialog.txt"), "kept");
}

TEST(SystemInfoNoDialog, FlagFileSkipsTheDialogWithVsyncAndVerticalScroll) {
    struct Case {
        std::uint32_t dialog;
        bool flagFile;
        std::uint32_t vsync, scroll;
    };
    const Case cases[] = {
        {1, true, 1, 1},
        {1, false, 0, 0},  // the dialog would be shown; the settings stay
        {0, true, 0, 0},   // no dialog asked for: the flag file changes nothing
    };
    for (const Case& c : cases) {
        TempRoot root;
        if (c.flagFile) root.writeFile("nodialog.txt", "");
        // Each case gets a new record in g_systemInfo, so settings do not carry over between
        // cases.
        OwnedGlobal systemInfo(g_systemInfo, new SystemInfo());
        g_systemInfo->setDialog(c.dialog);
        // Vsync and scroll start at 0, so a 1 afterwards can come only from the flag-file path.
        g_systemInfo->setVsync(0);
        g_systemInfo->setScroll(0);
        // runStartupDialog returns true in all three cases here.
        EXPECT_TRUE(runStartupDialog());
        EXPECT_EQ(g_systemInfo->getVsync(), c.vsync);
        EXPECT_EQ(g_systemInfo->getScroll(), c.scroll);
    }
}
