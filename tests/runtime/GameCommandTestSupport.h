// The bench of the game commands ("system", "sysvar", "network" and the
// others): the runtime bench with the configuration record, the replay
// manager, the frame counter, the device object and the sound, input,
// network, texture, sprite and mesh managers (CommandManagers.h). `state()`
// describes what the commands can change, so a test sees both what a command
// did and that it did nothing else.
#pragma once
#include <functional>
#include <map>
#include <sstream>

#include "CommandManagers.h"
#include "RuntimeTestSupport.h"
#include "graphics/D3DObject.h"
#include "input/ReplayManager.h"
#include "runtime/AbsentManagerNotice.h"
#include "services/DebugInfo.h"
#include "services/FrameCounter.h"
#include "services/SystemInfo.h"

class GameCommandBench : public RuntimeBench {
protected:
    // A fresh replay manager in place of the one in use, which goes first.
    void renewReplayManager() {
        replays_.reset();
        replays_ = std::make_unique<ReplayManager>();
        g_replayManager = replays_.get();
    }

    // Lets go of every manager the release deletes through its global, for a
    // process that ends in the program's release; the managers of
    // CommandManagers are gone before it.
    void leaveToTheRelease() {
        devices_.reset();
        RuntimeBench::leaveToTheRelease();
        static_cast<void>(system_.release());
        static_cast<void>(replays_.release());
        static_cast<void>(frames_.release());
        static_cast<void>(d3d_.release());
    }

    static NameHandle var(const char* name) { return internName(name); }
    void setVar(const char* name, float value) { g_gameInfo->setVar(var(name), value); }
    float getVar(const char* name) { return g_gameInfo->getVar(var(name)); }

    // Runs the children of "top" on a plain object for n frames.
    BulletObject* runTop(const std::string& body, int n = 1) {
        manager().clearAll();
        load(R"(<action label="top">)" + body + "</action>");
        BulletObject* object = spawn("top");
        traceRuntime(object->getMainRuntime());
        frames(n);
        return object;
    }
    static std::string system(const std::string& command) {
        return "<system><command>" + command + "</command></system>";
    }

    // What the commands can change, one "key=value" per line.
    std::map<std::string, std::string> state() {
        std::map<std::string, std::string> s;
        GameInfo& g = *g_gameInfo;
        auto put = [&s](const std::string& key, auto value) {
            std::ostringstream text;
            text << value;
            s[key] = text.str();
        };
        put("maxX", g.getMaxX());
        put("minX", g.getMinX());
        put("maxY", g.getMaxY());
        put("minY", g.getMinY());
        for (const char* name : {"_maxrx", "_minrx", "_maxry", "_minry", "retrynum", "total_retrynum", "misscount",
                                 "stagemisscount", "continuenum", "practice_mode", "effectmesh", "stageflag",
                                 "stagenum"})
            put(name, g.getVar(var(name)));
        put("ignorecollision", g.getNamedVar("ignorecollision"));
        put("score", g.getScore());
        put("item2", g.getItemCount(2));
        put("item3", g.getItemCount(3));
        put("stageFlagWord", g.stageFlagWord());
        put("buzz", g.getBuzz());
        put("ecrystal1", g.getECrystal1());
        put("ecrystal2", g.getECrystal2());
        put("vorly", std::to_string(g.getVorlyCount1()) + "/" + std::to_string(g.getVorlyCount2()));
        put("reconfig", g.getReconfigCount());
        put("escToCancel", g.isEscToCancel());
        put("playerMove", g.isPlayerMoveEnabled());
        put("skipButton", g.isSkipButtonEnabled());
        put("maxStageUpdate", g.getMaxStageUpdate());
        put("fullDraw", g.isFullDraw());
        put("cutin", g.getCutinMode());
        put("mpoint", g.getMpoint());
        put("pauseAllowed", g.isPauseAllowed());
        put("pauseToggle", g.isPauseToggleRequested());
        put("gameOver", g.isGameOver());
        put("waitKey", std::to_string(g.isWaitKey()) + "/" + std::to_string(g.getWaitKeyValue()));
        put("playerSwitchable", g.isPlayerSwitchable());
        put("clearTexture", g.isClearTextureRequested());
        put("droppedFrames", g.getDroppedFrames());
        put("lock7", g.isLocked(var("lock7")));
        // The play's flags, not the replay stage's.
        const std::int32_t started = g_replayManager->isReplayStarted();
        g_replayManager->setReplayStarted(0);
        put("flag3", g.getGameFlag(3));
        g_replayManager->setReplayStarted(started);
        put("allFlag3", g.getAllGameFlag(3));
        put("name0", g.getPlayerName0());
        put("playReadTexts", g.getPlayReadTextSet().size());
        put("replayMode", g_replayManager->getMode());
        put("replayActive", g_replayManager->isActive());
        put("replayStarted", g_replayManager->isReplayStarted());
        put("readSkip", g_systemInfo->getReadSkipEnable());
        // Reading the serial advances it: "running" until it starts again.
        put("serial", g_frameCounter->nextSerial() == 0 ? "reset" : "running");
        put("myScoreUpdated", g.isMyScoreUpdated());
        put("clearEnabled", g_d3dObject->isClearEnabled());
        put("trace", g_debugInfo ? g_debugInfo->getTrace() : -1);
        // The game menu's decide request, put back after the look.
        SelectableObjectManager* menu = g_bulletObjectManager->getSelectableManager();
        const std::int32_t request = menu->takeDecideRequest();
        if (request) menu->requestDecide();
        put("decideRequest", request);
        devices().describe(s);
        return s;
    }
    // The keys whose values differ, "key=after", blank-separated.
    static std::string changes(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
        std::string text;
        for (const auto& [key, value] : after) {
            if (before.at(key) == value) continue;
            if (!text.empty()) text += ' ';
            text += key + "=" + value;
        }
        return text;
    }
    CommandManagers& devices() { return *devices_; }
    // One key of the managers' description.
    std::string device(const std::string& key) {
        std::map<std::string, std::string> s;
        devices().describe(s);
        return s[key];
    }

private:
    // The notes of absent managers are forgotten before the managers are made
    // and again after they are gone.
    struct AbsentNotesForgotten {
        AbsentNotesForgotten() { forgetAbsentManagerNotes(); }
        ~AbsentNotesForgotten() { forgetAbsentManagerNotes(); }
    };
    AbsentNotesForgotten notes_;
    std::unique_ptr<SystemInfo> system_ = std::make_unique<SystemInfo>();
    ScopedGlobal<SystemInfo*> systemGlobal_{g_systemInfo, system_.get()};
    std::unique_ptr<ReplayManager> replays_ = std::make_unique<ReplayManager>();
    ScopedGlobal<ReplayManager*> replaysGlobal_{g_replayManager, replays_.get()};
    std::unique_ptr<FrameCounter> frames_ = std::make_unique<FrameCounter>();
    ScopedGlobal<FrameCounter*> framesGlobal_{g_frameCounter, frames_.get()};
    std::unique_ptr<D3DObject> d3d_ = std::make_unique<D3DObject>();
    ScopedGlobal<D3DObject*> d3dGlobal_{g_d3dObject, d3d_.get()};
    std::optional<CommandManagers> devices_{std::in_place, root()};
};
