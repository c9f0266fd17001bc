/*
 * Reads and writes the settings record as eleven little-endian words, with wordsOf and applyWord
 * holding the one field order both directions share. loadGameConfig applies words one at a time,
 * swaps an out-of-range word for its default and sets a file-scope damaged flag. saveGameConfig
 * builds the words, appends the old file's bytes past the first 44, and moves the old file aside
 * first when that flag is set. The flag ties the two calls: the latest load decides whether the
 * next save moves the file aside.
 */
#include "services/GameConfigFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Path.h"
#include "services/DamagedFile.h"
#include "services/DebugInfo.h"
#include "services/LittleEndianWords.h"
#include "services/SettingsTail.h"
#include "services/SystemInfo.h"

namespace {
std::uint32_t flag(bool on) { return on ? 1u : 0u; }

bool dataFolderExists() {
    std::optional<std::filesystem::path> folder = Path::resolve("data");
    std::error_code error;
    // The error_code overload keeps a filesystem error from throwing; an unresolved path or an
    // error reads as no folder.
    return folder && std::filesystem::is_directory(*folder, error);
}

// Whether the last load found a word out of its range: the file is then
// moved aside before the next save writes over it.
bool g_loadedDamaged = false;

void logWriteFailure() { logLine(std::string(GameConfigFile::kPath) + " の書き込みに失敗しました"); }
}  // namespace

std::array<std::uint32_t, GameConfigFile::kWordCount> GameConfigFile::wordsOf(const SystemInfo& info) {
    return {
        info.getVolume0(),
        info.getVolume1(),
        info.getVolume2(),
        info.getMaxContinue(),
        flag(info.isWindowed() != 0),
        flag(info.getBpp() != 32),
        flag(info.getForce60fps() != 0),
        flag(info.getDrawBg() == 0),
        flag(info.getOnline() == 0),
        flag(info.getReadSkipEnable() != 0),
        flag(info.isWideCompress() != 0),
    };
}

void GameConfigFile::applyWord(SystemInfo& info, std::size_t index, std::uint32_t word) {
    switch (index) {
        case 0: info.setVolume0(word); break;
        case 1: info.setVolume1(word); break;
        case 2: info.setVolume2(word); break;
        case 3: info.setMaxContinue(word); break;
        case 4: info.setWindowed(flag(word != 0)); break;
        case 5: info.setBpp(word != 0 ? 16 : 32); break;
        case 6: info.setForce60fps(flag(word != 0)); break;
        case 7: info.setDrawBg(flag(word == 0)); break;
        case 8: info.setOnline(flag(word == 0)); break;
        case 9: info.setReadSkipEnable(flag(word != 0)); break;
        case 10: info.setWideCompress(flag(word != 0)); break;
        // An index past 10 changes nothing.
        default: break;
    }
}

void loadGameConfig(SystemInfo& info) {
    // Cleared first so that a missing or clean file lets the next save write over it directly.
    g_loadedDamaged = false;
    File file = File::openExisting(GameConfigFile::kPath, File::Access::Read);
    if (!file) return;
    for (std::size_t index = 0; index < GameConfigFile::kWordCount; ++index) {
        std::uint8_t bytes[4];
        // A short file ends here: the words it lacks keep their fields.
        if (file.read(bytes, sizeof bytes) != sizeof bytes) break;
        std::uint32_t word = loadWordLE(bytes);
        // Example: a first word of 7 exceeds 5, so volume0 gets 5 and the file is marked damaged;
        // the switch words' limit is the full 32-bit range, so they never land here.
        if (word > GameConfigFile::kLargestWord[index]) {
            logLine(std::string(GameConfigFile::kPath) + " の " + std::to_string(index) + " 番目の値 " +
                    std::to_string(word) + " は範囲外のため、既定値 " +
                    std::to_string(GameConfigFile::kDefaultWord[index]) + " を使います");
            word = GameConfigFile::kDefaultWord[index];
            g_loadedDamaged = true;
        }
        GameConfigFile::applyWord(info, index, word);
    }
}

void saveGameConfig(const SystemInfo& info) {
    std::vector<std::uint8_t> bytes(GameConfigFile::kByteCount);
    std::array<std::uint32_t, GameConfigFile::kWordCount> words = GameConfigFile::wordsOf(info);
    for (std::size_t index = 0; index < words.size(); ++index) storeWordLE(&bytes[index * 4], words[index]);

    // Only the first 44 bytes are ours: whatever follows them is kept.
    std::optional<std::vector<std::uint8_t>> old = readSettingsKept(GameConfigFile::kPath, bytes.size());
    if (!old) {
        // Rewriting a file we cannot read would lose its tail.
        logWriteFailure();
        return;
    }
    // Example: a 50-byte old file keeps its last 6 bytes behind our 44.
    if (old->size() > bytes.size()) bytes.insert(bytes.end(), old->begin() + bytes.size(), old->end());
    if (g_loadedDamaged) {
        // Returning here leaves the flag set, so the next save tries the move again before
        // writing.
        if (!setDamagedFileAside(GameConfigFile::kPath)) return;
        g_loadedDamaged = false;
    }
    // A failed write is logged only when the data folder exists, so a missing folder stays silent.
    if (!File::writeReplacing(GameConfigFile::kPath, bytes.data(), bytes.size()) && dataFolderExists()) {
        logWriteFailure();
    }
}
