/*
 * Checks the key configuration record (a 260-byte name field, a 16-byte map and a 4-byte
 * little-endian threshold, 280 bytes in all) and the 16-byte keyboard file. Both are loaded
 * directly with LoadKeyConfig and LoadKeyboardConfig or through a manager's init, and the record
 * is saved with SaveKeyConfig or saveKeyConfig. Short files keep what the structure already held
 * for the bytes they lack and log their size, while longer ones keep their extra tail when
 * rewritten. A missing file or folder returns 1 and changes nothing, and values out of range are
 * kept and named in one log line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "input/KeyConfigData.h"
#include "services/GameConfigFile.h"
#include "services/SystemInfo.h"

namespace {
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A 280-byte key file: name, map, threshold as little-endian bytes.
std::vector<std::uint8_t> keyFile(const std::string& name, const std::vector<std::uint8_t>& map,
                                  const std::vector<std::uint8_t>& threshold) {
    // Name at offset 0, map at 260 and threshold at 276; unwritten bytes stay zero, so a name
    // shorter than 260 is NUL-terminated.
    std::vector<std::uint8_t> file(280, 0);
    std::copy(name.begin(), name.end(), file.begin());
    std::copy(map.begin(), map.end(), file.begin() + 260);
    std::copy(threshold.begin(), threshold.end(), file.begin() + 276);
    return file;
}
}  // namespace

using KeyConfigFiles = InputTest;

TEST_F(KeyConfigFiles, SaveWithoutAFileWritesTheDefaultsAndTheAssignments) {
    // Writing a placeholder creates the data folder, so the save has somewhere to write without an
    // existing key file.
    writeData("placeholder", {});  // the "data" folder
    DInputObject& input_ = start();
    input_.setKeyAssign(0, 7);
    input_.setKeyAssign(11, 0x1FF);  // the low byte is stored
    ASSERT_EQ(input_.saveKeyConfig(), 0);
    // 0xF4, 0x01 is little-endian 500, the threshold saved when no file existed. Entries 4 and 15
    // carry the two assignments and the rest is the default map.
    const std::vector<std::uint8_t> expected = keyFile(
        "none", {100, 101, 102, 103, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF}, {0xF4, 0x01, 0x00, 0x00});
    EXPECT_EQ(bytesOf(readData("keyconfig.dat")), expected);
    // The save leaves no temporary file behind.
    EXPECT_FALSE(log.root().exists("data/keyconfig.dat.tmp"));
}

TEST_F(KeyConfigFiles, AssignThenClearThenSaveWritesTheMapAsItWas) {
    const std::vector<std::uint8_t> stored =
        keyFile("keyboard", {100, 101, 102, 103, 3, 2, 1, 0, 0xC8, 5, 6, 7, 0, 0, 0, 0}, {0x10, 0x27, 0, 0});
    writeData("keyconfig.dat", stored);
    DInputObject& input_ = start();
    EXPECT_EQ(input_.getChosenJoystick(), 0);
    EXPECT_EQ(input_.getKeyAssign(4), 0xC8);  // map bytes are unsigned
    input_.setKeyAssign(0, 9);
    // Clearing restores the map loaded at start, so the saved bytes equal the stored file byte for
    // byte.
    input_.clearKeyConfig();
    ASSERT_EQ(input_.saveKeyConfig(), 0);
    EXPECT_EQ(bytesOf(readData("keyconfig.dat")), stored);
    // The stored bytes 0x10, 0x27 give a threshold of 10000.
    EXPECT_EQ(input_.getKeyConfig()->threshold, 10000);
}

TEST_F(KeyConfigFiles, NamesOfFullLengthAndWithoutNul) {
    const std::string name259(259, 'P');
    writeData("keyconfig.dat", keyFile(name259, {100, 101, 102, 103}, {0xF4, 0x01, 0, 0}));
    {
        DInputObject& input_ = start();
        EXPECT_EQ(input_.getKeyConfig()->name, name259);
        ASSERT_EQ(input_.saveKeyConfig(), 0);
        // The saved name field is the 259 characters followed by one NUL.
        EXPECT_EQ(readData("keyconfig.dat").substr(0, 260), name259 + std::string(1, '\0'));
    }
    // A field without NUL is a name of 260 characters, not a read past it.
    std::vector<std::uint8_t> noNul = keyFile("", {1, 2, 3}, {1, 0, 0, 0});
    // Filling all 260 name bytes with Q leaves the field without a terminator.
    std::fill(noNul.begin(), noNul.begin() + 260, 'Q');
    writeData("keyconfig.dat", noNul);
    DInputObject& input_ = start();
    EXPECT_EQ(input_.getKeyConfig()->name, std::string(260, 'Q'));
    EXPECT_EQ(input_.getKeyConfig()->map[0], 1);
    EXPECT_EQ(input_.getKeyConfig()->threshold, 1);
}

TEST_F(KeyConfigFiles, ShortAndLongFiles) {
    struct Case {
        const char* name;
        std::size_t size;
        std::string expectedName;
        std::uint8_t map0, map15;
        std::int32_t threshold;
        bool logged;
    } cases[] = {
        {"100 bytes: the name, defaults after it", 100, std::string(99, 'N'), 100, 0, 500, true},
        {"empty: every default", 0, "none", 100, 0, 500, true},
        {"268 bytes: half the map", 268, std::string(99, 'N'), 9, 0, 500, true},
        {"278 bytes: the threshold's low half", 278, std::string(99, 'N'), 9, 9, 0x0188, true},
        {"300 bytes: the first 280 count", 300, std::string(99, 'N'), 9, 9, 0x00020188, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a 99-character name, a map of 9s and the threshold 0x00020188;
        // resize then cuts the file to size or pads it with 0x77.
        std::vector<std::uint8_t> file = keyFile(std::string(99, 'N'), std::vector<std::uint8_t>(16, 9),
                                                 {0x88, 0x01, 0x02, 0x00});
        file.resize(c.size, 0x77);
        KeyConfigData config;
        // Setting 500 before the load shows what a file too short for the threshold leaves in
        // place; at 278 bytes only the low half, 0x0188, is read.
        config.threshold = 500;
        writeData("keyconfig.dat", file);
        ASSERT_EQ(LoadKeyConfig(config), 0);
        EXPECT_EQ(config.name, c.expectedName);
        EXPECT_EQ(config.map[0], c.map0);
        EXPECT_EQ(config.map[15], c.map15);
        EXPECT_EQ(config.threshold, c.threshold);
        // The size is logged for every file under 280 bytes, including the empty one, and not for
        // the 300-byte file.
        EXPECT_EQ(log.logContains("data\\keyconfig.dat が短すぎます (" + std::to_string(c.size) + " バイト)"),
                  c.logged);
    }
    // Saving over the 300-byte file keeps its tail.
    KeyConfigData config;
    // A default record saves the name "none", and the 20 bytes of 0x77 beyond the 280-byte record
    // survive.
    ASSERT_EQ(SaveKeyConfig(config), 0);
    const std::string saved = readData("keyconfig.dat");
    ASSERT_EQ(saved.size(), 300u);
    EXPECT_EQ(saved.substr(280), std::string(20, '\x77'));
    EXPECT_EQ(saved.substr(0, 5), std::string("none\0", 5));
}

TEST_F(KeyConfigFiles, MissingFilesAndAMissingDataFolder) {
    KeyConfigData config;
    config.name = "kept";
    // Without a data folder the load returns 1 and the name set beforehand stays.
    EXPECT_EQ(LoadKeyConfig(config), 1);
    EXPECT_EQ(config.name, "kept");
    KeyboardConfigBuffer buffer;
    EXPECT_EQ(LoadKeyboardConfig(buffer), 1);

    DInputObject& input_ = start();
    EXPECT_EQ(input_.hasKeyboardMap(), 0);
    input_.setKeyAssign(0, 4);
    // The save fails with 1 and logs two lines: the failing call and an E_FAIL result.
    EXPECT_EQ(input_.saveKeyConfig(), 1);
    const std::vector<std::string> lines = log.logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], ".\\Src\\KeyConfigData:58  Arg:data\\keyconfig.dat  FAILED");
    EXPECT_NE(lines.back().find("E_FAIL"), std::string::npos);
    // The failed save does not create the folder.
    EXPECT_FALSE(log.root().exists("data"));
    // The assignment still stands for this run.
    EXPECT_EQ(input_.getKeyAssign(0), 4);
}

TEST_F(KeyConfigFiles, MapIndexOutsideTheMapAddressesEntryZero) {
    KeyConfigData config;
    // -1, 16, 17 and a large negative index all lie outside 0 to 15 and land on entry 0, each row
    // overwriting the last.
    for (std::int32_t index : {-1, 16, 17, -100000}) {
        config.setMap(index, static_cast<std::uint8_t>(index & 0x7F));
        EXPECT_EQ(config.map[0], static_cast<std::uint8_t>(index & 0x7F)) << index;
        EXPECT_EQ(config.getMap(index), config.map[0]);
    }
    // None of those writes reached entry 15.
    EXPECT_EQ(config.map[15], 0);
    config.setMap(15, 3);
    EXPECT_EQ(config.getMap(15), 3);
}

// Stored values the joysticks cannot use are kept as stored (the key
// configuration scene assigns the buttons anew; the threshold is only
// written back) and named in one line; values in range say nothing.
TEST_F(KeyConfigFiles, ValuesOutOfRangeAreKeptAndNamedInOneLine) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> map;
        std::vector<std::uint8_t> threshold;
        std::string line;  // "" for none
    } cases[] = {
        {"the edges of the ranges", {100, 101, 102, 103, 0, 31, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0xE8, 0x03, 0, 0}, ""},
        {"threshold 1", {100, 101, 102, 103, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 0, 0, 0}, ""},
        {"buttons 32 and 104, threshold 1001", {100, 101, 102, 104, 32, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {0xE9, 0x03, 0, 0},
         "data\\keyconfig.dat に範囲外の値があります: map 3 番目 104、map 4 番目 32 "
         "(ジョイスティックのボタンではないため、押されることはありません)、threshold 1001 "
         "(使われません。ジョイスティックは 500 を使います)"},
        {"threshold 0 alone", {100, 101, 102, 103, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 0, 0, 0},
         "data\\keyconfig.dat に範囲外の値があります: threshold 0 (使われません。ジョイスティックは 500 を使います)"},
        {"a negative threshold and entry 99", {100, 101, 102, 103, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99},
         {0xFF, 0xFF, 0xFF, 0xFF},
         "data\\keyconfig.dat に範囲外の値があります: map 15 番目 99 "
         "(ジョイスティックのボタンではないため、押されることはありません)、threshold -1 "
         "(使われません。ジョイスティックは 500 を使います)"},
    };
    // The rows mark the accepted ranges. Button entries 0 to 31 and thresholds 1 to 1000 (0xE8,
    // 0x03) pass silently, while 32, 99, 104 at entry 3, 1001, 0 and the all-0xFF threshold (read
    // as -1) are named, with map entries listed in order and then the threshold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per row means the comparison sees only this load's lines.
        LoggedTest caseLog;
        caseLog.root().writeFile("data/keyconfig.dat", keyFile("Pad", c.map, c.threshold));
        KeyConfigData config;
        ASSERT_EQ(LoadKeyConfig(config), 0);
        // Out-of-range bytes stay in the map exactly as stored.
        EXPECT_EQ(std::vector<std::uint8_t>(config.map, config.map + 16), c.map);
        const std::vector<std::string> lines = caseLog.logLines();
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// The keyboard file's buffer holds the map the keyboard uses: a short file
// keeps the preset after its bytes, and a button's entry that names no key
// takes the button's preset key; each is logged and the file is left as it was.
TEST_F(KeyConfigFiles, KeyboardFileBufferHoldsTheKeysTheKeyboardUses) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> expected;
        std::string line;
    } cases[] = {
        {"shorter than sixteen bytes: the preset after them", {57, 28, 1},
         {57, 28, 1, 205, 44, 45, 46, 29, 47, 1, 0, 0, 0, 0, 0, 0}, "data\\keyboardconfig.dat が短すぎます (3 バイト)"},
        {"an entry that is no key: the preset key", {200, 208, 203, 205, 0xFF, 45, 46, 29, 47, 1, 0xFF, 0, 0, 0, 0, 0},
         {200, 208, 203, 205, 44, 45, 46, 29, 47, 1, 0xFF, 0, 0, 0, 0, 0},
         "data\\keyboardconfig.dat の 4 番目の値 255 はキーではないため、既定のキー 44 を使います"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeData("keyboardconfig.dat", c.file);
        // Each row loads into a new buffer, so nothing carries over from the previous row.
        KeyboardConfigBuffer buffer;
        ASSERT_EQ(LoadKeyboardConfig(buffer), 0);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.keys, buffer.keys + 16), c.expected);
        EXPECT_TRUE(log.logContains(c.line));
        // The file on disk is left as it was; only the buffer holds the filled or substituted
        // keys.
        EXPECT_EQ(readData("keyboardconfig.dat"), std::string(c.file.begin(), c.file.end()));
    }
}

TEST_F(KeyConfigFiles, InitChoosesTheJoystick) {
    struct Case {
        const char* name;
        std::vector<std::string> pads;
        const char* storedName;  // null: no file
        std::int32_t chosen;
        std::int32_t storedEntry12;  // 12 from the constructor, else the record's map
        bool loggedMissing;
    } cases[] = {
        {"no file, keyboard alone", {}, nullptr, 0, 8, false},
        {"no file, two pads: the last", {"Pad A", "Pad B"}, nullptr, 2, 0, false},
        {"name none, two pads: the last", {"Pad A", "Pad B"}, "none", 2, 0x42, false},
        {"name none, keyboard alone: nothing changes", {}, "none", 0, 8, false},
        {"name found", {"Pad A", "Pad B", "Pad C"}, "Pad B", 2, 0x42, false},
        {"first of two equal names", {"Twin", "Twin"}, "Twin", 1, 0x42, false},
        {"name not found, two pads: the last", {"Pad A", "Pad B"}, "Pad Z", 2, 0x42, true},
        {"name not found, keyboard alone", {}, "Pad Z", 0, 0x42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedTest caseLog;
        ScriptedInput scripted;
        // Pads added in order become devices 1, 2 and so on; device 0 is the keyboard.
        for (std::size_t i = 0; i < c.pads.size(); ++i) scripted.addController(c.pads[i], "id-" + std::to_string(i));
        ScopedInstance<Input> installedScripted(scripted);
        if (c.storedName) {
            // Entry 0 is 100 and every other entry 0x42, so entry 12 reads 0x42 whenever the
            // stored record is used.
            std::vector<std::uint8_t> map(16, 0x42);
            map[0] = 100;
            caseLog.root().writeFile("data/keyconfig.dat", keyFile(c.storedName, map, {0xF4, 1, 0, 0}));
        }
        DInputObject& input_ = start();
        // Device count is the pads plus the keyboard.
        EXPECT_EQ(input_.getDeviceCount(), static_cast<std::int32_t>(c.pads.size() + 1));
        EXPECT_EQ(input_.getChosenJoystick(), c.chosen);
        // Stored map entry 12 and key assignment 8 must read the same value.
        EXPECT_EQ(input_.getStoredMap(12), c.storedEntry12);
        EXPECT_EQ(input_.getKeyAssign(8), c.storedEntry12);
        // After init the lock mask is exactly the initialised bit.
        EXPECT_EQ(input_.getLockMask(), DInputObject::kLockInitialised);
        EXPECT_EQ(caseLog.logContains("「Pad Z」が見つかりません"), c.loggedMissing);
        // The manager is destroyed while this row's scripted backend is still installed.
        manager.reset();
    }
}

TEST_F(KeyConfigFiles, AFailedControllerStartLeavesTheKeyboard) {
    input.addController("Pad A", "id-0");
    // Controller start-up fails, so the pad is never added as a device.
    input.failStart();
    DInputObject& input_ = start();
    // Only the keyboard remains, and it still drives button 0 below.
    EXPECT_EQ(input_.getDeviceCount(), 1);
    EXPECT_EQ(input_.getChosenJoystick(), 0);
    EXPECT_TRUE(log.logContains("ジョイスティックの初期化に失敗しました"));
    input.setKey(57, true);
    input_.update();
    EXPECT_EQ(input_.getButton(0), 1);
}

// The settings files read at start-up and rewritten later: a FIFO in place of
// one is refused without waiting (the defaults stay), and a huge file keeps
// only a bounded tail beyond its records when it is rewritten.
TEST_F(KeyConfigFiles, SettingsFilesThatAreFifosOrHuge) {
    struct Case {
        const char* file;
        std::size_t recordBytes;
        std::function<void()> load, save;
    };
    SystemInfo info;
    KeyConfigData keys;
    const Case cases[] = {
        {"keyconfig.dat", KeyConfigData::kFileSize, [&] { EXPECT_EQ(LoadKeyConfig(keys), 1); },
         [&] { EXPECT_EQ(SaveKeyConfig(keys), 0); }},
        {"gameconfig.dat", GameConfigFile::kByteCount, [&] { loadGameConfig(info); }, [&] { saveGameConfig(info); }},
    };
    const std::filesystem::path data = log.root().path() / "data";
    std::filesystem::create_directories(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path path = data / c.file;
        std::filesystem::remove(path);
        // A FIFO replaces the file; the load must refuse it, log that, and keep the defaults.
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        c.load();
        EXPECT_TRUE(log.logContains(std::string("data\\") + c.file + " は通常のファイルではないため開きません"));
        c.save();
        // The save replaces the FIFO with a regular file exactly one record long.
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(std::filesystem::file_size(path), c.recordBytes);

        // 1 GiB, sparse: the records, 64 KiB of tail, and a line.
        std::filesystem::resize_file(path, 1ull << 30);
        c.save();
        // A 1 GiB file is cut to its records plus a 65536-byte tail.
        EXPECT_EQ(std::filesystem::file_size(path), c.recordBytes + 65536);
        // 1073741824 is 1 << 30, the size set by resize_file above.
        EXPECT_TRUE(log.logContains(std::string("data\\") + c.file + " の末尾は大きすぎるため、先頭 65536 バイトだけを残します  Size:1073741824"));
    }
}
