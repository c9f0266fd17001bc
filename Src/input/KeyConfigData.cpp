#include "input/KeyConfigData.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "input/DInputDevice.h"
#include "input/VirtualButton.h"
#include "platform/File.h"
#include "platform/Input.h"
#include "platform/InputKeyTable.h"
#include "services/DebugInfo.h"
#include "services/SettingsTail.h"

namespace {
// The line number the failure line of a save names.
constexpr int kSaveLine = 58;

// What a joystick reads for a map entry: the axis tests 100 to 103, or one
// of its 32 buttons; any other number is no button and never pressed.
bool isJoystickButton(std::uint8_t value) {
    return value < sizeof(DIJOYSTATE::rgbButtons) || (value >= kButtonUp && value <= kButtonRight);
}

// The joysticks' axes run from -1000 to 1000: a threshold outside 1..1000
// would make an axis always or never count as pressed.
bool isAxisThreshold(std::int32_t value) { return value >= 1 && value <= 1000; }

// One line naming the stored values the game cannot use as they stand. They
// are kept (the key configuration scene assigns the buttons anew and saves
// them; the threshold is only written back), so the line says what they do.
void logUnusableValues(const KeyConfigData& config, std::size_t mapEntriesRead, bool thresholdRead) {
    std::string entries;
    for (std::size_t i = 0; i < mapEntriesRead; ++i) {
        if (isJoystickButton(config.map[i])) continue;
        entries += (entries.empty() ? "" : "、") + std::string("map ") + std::to_string(i) + " 番目 " +
                   std::to_string(config.map[i]);
    }
    std::string line;
    if (!entries.empty()) line = entries + " (ジョイスティックのボタンではないため、押されることはありません)";
    if (thresholdRead && !isAxisThreshold(config.threshold)) {
        line += (line.empty() ? "" : "、") + std::string("threshold ") + std::to_string(config.threshold) +
                " (使われません。ジョイスティックは " + std::to_string(DInputDevice::kDefaultThreshold) +
                " を使います)";
    }
    if (!line.empty()) logLine(std::string(KeyConfigData::kPath) + " に範囲外の値があります: " + line);
}

// The keyboard map entry used for `entry` of the keyboard file. A button's
// entry that names no key of the keyboard (a damaged file: 0x00, 0xFF) would
// leave the button dead, and no scene edits the keyboard map, so the
// button's fixed key stands in, logged. The directions (entries 0..3) always
// use the cursor keys, and buttons without a fixed key keep their entry.
std::uint8_t keyboardMapEntry(std::size_t entry, std::uint8_t key) {
    const std::uint8_t fixed = KeyboardConfigBuffer{}.keys[entry];
    if (entry < 4 || fixed == 0 || isKeyboardDik(key)) return key;
    logLine(std::string(KeyboardConfigBuffer::kPath) + " の " + std::to_string(entry) + " 番目の値 " +
            std::to_string(key) + " はキーではないため、既定のキー " + std::to_string(fixed) + " を使います");
    return fixed;
}

void logShortFile(const char* path, std::size_t size) {
    // The Windows path as the log shows it: one backslash.
    logLine(std::string(path) + " が短すぎます (" + std::to_string(size) + " バイト)");
}

// Reads up to `count` bytes from an open file; the number actually read.
std::size_t readUpTo(File& file, std::uint8_t* bytes, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const std::size_t got = file.read(bytes + total, count - total);
        if (got == 0) break;
        total += got;
    }
    return total;
}
}  // namespace

std::int32_t LoadKeyConfig(KeyConfigData& config) {
    File file = File::openExisting(KeyConfigData::kPath, File::Access::ReadWrite);
    if (!file) return 1;
    std::uint8_t bytes[KeyConfigData::kFileSize] = {};
    const std::size_t got = readUpTo(file, bytes, sizeof bytes);
    file.close();
    if (got < KeyConfigData::kFileSize) logShortFile(KeyConfigData::kPath, got);

    // The name ends at the first NUL, or at the field's end when it holds none.
    if (got > 0) {
        const std::size_t field = std::min(got, KeyConfigData::kNameSize);
        const auto* end = std::find(bytes, bytes + field, std::uint8_t{0});
        config.name.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
    }
    for (std::size_t i = 0; i < KeyConfigData::kMapSize; ++i) {
        if (KeyConfigData::kNameSize + i < got) config.map[i] = bytes[KeyConfigData::kNameSize + i];
    }
    // Little-endian: the bytes that were read replace the low bytes first.
    std::uint32_t threshold = static_cast<std::uint32_t>(config.threshold);
    for (std::size_t i = 0; i < 4; ++i) {
        if (KeyConfigData::kThresholdOffset + i >= got) break;
        threshold = (threshold & ~(0xFFu << (8 * i))) |
                    std::uint32_t{bytes[KeyConfigData::kThresholdOffset + i]} << (8 * i);
    }
    config.threshold = static_cast<std::int32_t>(threshold);
    logUnusableValues(config, std::min(KeyConfigData::kMapSize, got > KeyConfigData::kNameSize ? got - KeyConfigData::kNameSize : 0),
                      got > KeyConfigData::kThresholdOffset);
    return 0;
}

std::int32_t SaveKeyConfig(const KeyConfigData& config) {
    std::vector<std::uint8_t> bytes(KeyConfigData::kFileSize, 0);
    // The field stays NUL-terminated: a longer name keeps its first 259 bytes.
    const std::size_t nameLength = std::min(config.name.size(), KeyConfigData::kNameSize - 1);
    std::memcpy(bytes.data(), config.name.data(), nameLength);
    std::memcpy(bytes.data() + KeyConfigData::kNameSize, config.map, KeyConfigData::kMapSize);
    const std::uint32_t threshold = static_cast<std::uint32_t>(config.threshold);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[KeyConfigData::kThresholdOffset + i] = static_cast<std::uint8_t>(threshold >> (8 * i));
    }

    // Only the first 280 bytes are ours: whatever follows them is kept,
    // and a file we cannot read is not replaced.
    std::optional<std::vector<std::uint8_t>> tail = readSettingsTail(KeyConfigData::kPath, bytes.size());
    bool ok = tail.has_value();
    if (ok) bytes.insert(bytes.end(), tail->begin(), tail->end());
    if (ok) ok = File::writeReplacing(KeyConfigData::kPath, bytes.data(), bytes.size());
    if (!ok) {
        logFailure("KeyConfigData", kSaveLine, E_FAIL, KeyConfigData::kPath);
        return 1;
    }
    return 0;
}

std::int32_t LoadKeyboardConfig(KeyboardConfigBuffer& buffer) {
    File file = File::openExisting(KeyboardConfigBuffer::kPath, File::Access::ReadWrite);
    if (!file) return 1;
    const std::size_t got = readUpTo(file, buffer.keys, KeyboardConfigBuffer::kSize);
    file.close();
    if (got < KeyboardConfigBuffer::kSize) logShortFile(KeyboardConfigBuffer::kPath, got);
    for (std::size_t i = 0; i < KeyboardConfigBuffer::kSize; ++i) buffer.keys[i] = keyboardMapEntry(i, buffer.keys[i]);
    return 0;
}
