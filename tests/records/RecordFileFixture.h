// A game folder with a "data" folder, a captured debug log and a fixed network
// adapter, plus the record fields the score file reads and writes.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "records/LocalScoreTables.h"
#include "records/ScoreFile.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

// Owns every field the score file reads and writes. fields() passes the three saved-flag maps by
// address, so this struct must stay alive while the returned ScoreFileFields is used.
struct ScoreRecordFields {
    LocalScoreTables tables;
    std::array<std::uint32_t, 2> machineId{};
    std::array<std::uint32_t, 2> playerName{};
    std::array<std::uint32_t, 9> reachStage{};
    std::array<std::uint32_t, 8> endingBits{};
    SavedFlagMap savedFlags[3];

    // Prepares the score tables with resetForLoad before any read, as a load would.
    ScoreRecordFields() { tables.resetForLoad(); }
    ScoreFileFields fields() {
        return ScoreFileFields{tables, machineId, playerName, reachStage, endingBits,
                               {&savedFlags[0], &savedFlags[1], &savedFlags[2]}};
    }
};

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed hardware address, so every run sees the same machine. The data folder is where
        // the score file is written.
        machine_.address = HardwareAddress{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        std::filesystem::create_directories(log_.root().path() / "data");
    }

    std::vector<std::uint8_t> readBytes(const std::string& relative) const {
        // The file's text is copied byte for byte into unsigned bytes.
        std::string text = log_.root().readFile(relative);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    void writeBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        log_.root().writeFile(relative, bytes);
    }

    LoggedTest log_;
    FixedMachine machine_;
    // Declared after machine_, so the fake is installed once it exists, and the previous Machine
    // is put back before machine_ is destroyed.
    ScopedInstance<Machine> installedMachine_{machine_};
};
