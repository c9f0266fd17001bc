/*
 * Handles a score entry: its mode's weapon, packed names, stage fields, and conversion of its
 * words to and from little-endian bytes. A default entry has a padded name, a fixed date and time,
 * and the current engine version word.
 */
#include "records/ScoreEntry.h"

#include "records/PlayEnvironment.h"
#include "services/LittleEndianWords.h"

std::uint32_t ScoreMode::weapon() const {
    // Only the top nibble is looked at. A value there that is neither kWeapon1 nor kWeapon2 counts
    // as weapon 0.
    switch (word & 0xF000u) {
        case kWeapon1: return 1;
        case kWeapon2: return 2;
        default: return 0;
    }
}

std::array<std::uint32_t, 2> packName(const char (&characters)[9]) {
    std::array<std::uint32_t, 2> words{};
    for (int i = 0; i < 8; ++i) {
        std::uint32_t c = static_cast<std::uint8_t>(characters[i]);
        // Characters are packed high byte first: character 0 goes to bits 24..31 of word 0, and
        // character 5 to bits 16..23 of word 1. The terminator at index 8 is never read.
        words[static_cast<std::size_t>(i / 4)] |= c << (8 * (3 - i % 4));
    }
    return words;
}

std::uint32_t nameCharacter(std::uint32_t word0, std::uint32_t word1, int position) {
    // Positions outside 0..7 answer 32, the space character.
    if (position < 0 || position > 7) return 32;
    std::uint32_t word = position < 4 ? word0 : word1;
    return (word >> (8 * (3 - position % 4))) & 0xFFu;
}

ScoreEntry::ScoreEntry() {
    std::array<std::uint32_t, 2> name = packName("NONAME  ");
    words[kName0] = name[0];
    words[kName1] = name[1];
    words[kDate] = kDefaultDate;
    words[kTime] = kDefaultTime;
    words[kVersion] = playenv::versionWord();
}

std::uint32_t ScoreEntry::stageScore(int index) const {
    // An index out of range answers 0 rather than reading some other word.
    if (index < 0 || index >= static_cast<int>(kStageScoreCount)) return 0;
    return words[kStageScore0 + static_cast<std::size_t>(index)];
}

std::uint32_t ScoreEntry::eachStage(int stage) const {
    // Each stage has two bits, with stage 1 in bits 0..1 and stage 3 shifted by 4. The & 31 keeps
    // the shift legal, so stage 0 wraps to a shift of 30 and stage 17 to a shift of 0.
    std::uint32_t shift = (static_cast<std::uint32_t>(stage) - 1u) * 2u & 31u;
    return (words[kStageMask] >> shift) & 3u;
}

void ScoreEntry::store(std::uint8_t* bytes) const {
    for (std::size_t i = 0; i < kWordCount; ++i) storeWordLE(bytes + 4 * i, words[i]);
}

ScoreEntry ScoreEntry::load(const std::uint8_t* bytes) {
    ScoreEntry entry;
    for (std::size_t i = 0; i < kWordCount; ++i) entry.words[i] = loadWordLE(bytes + 4 * i);
    return entry;
}
