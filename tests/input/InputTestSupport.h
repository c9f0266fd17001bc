// A game folder with a log, the scripted input backend installed, and the
// game records, configuration and replay manager the input manager consults.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "input/DInputObject.h"
#include "input/ReplayManager.h"
#include "platform/Input.h"
#include "records/GameInfo.h"
#include "services/Managers.h"
#include "services/SystemInfo.h"
#include "support/ScopedGlobal.h"
#include "support/ScopedInstance.h"
#include "support/TestSupport.h"

class InputTest : public ::testing::Test {
protected:
    // The manager as start-up creates it.
    DInputObject& start() {
        manager = std::make_unique<DInputObject>();
        manager->init();
        return *manager;
    }
    void setPaused(bool paused) {
        g_gameInfo->requestPauseState(paused ? 1 : 0);
        g_gameInfo->applyPauseToggle();
    }
    void writeData(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        log.root().writeFile("data/" + name, bytes);
    }
    std::string readData(const std::string& name) const { return log.root().readFile("data/" + name); }

    LoggedTest log;
    ScriptedInput input;
    ScopedInstance<Input> installedInput{input};
    SystemInfo systemInfo;
    ScopedGlobal<SystemInfo*> systemInfoGlobal{g_systemInfo, &systemInfo};
    GameInfo gameInfo;
    ScopedGlobal<GameInfo*> gameInfoGlobal{g_gameInfo, &gameInfo};
    ReplayManager replayManager;
    ScopedGlobal<ReplayManager*> replayManagerGlobal{g_replayManager, &replayManager};
    std::unique_ptr<DInputObject> manager;
};
