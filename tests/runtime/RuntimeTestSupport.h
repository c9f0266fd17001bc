// The script runtime's test bench: a fresh runtime pool, game records and an
// object manager in place, inline scripts parsed and linked as the game reset
// does, and a frame loop that records what the traced runtime executes
// ("<frame> <element> <result>").
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedGlobal.h"
#include "support/ScriptFixture.h"
#include "support/TestSupport.h"
#include "objects/ObjectManagerInPlace.h"
#include "platform/Text.h"
#include "records/GameInfo.h"
#include "runtime/BMLRuntimeAllocator.h"
#include "runtime/ExBulletML_Runtime.h"
#include "runtime/VecParamAllocator.h"
#include "script/BoostContentHandler.h"
#include "script/BoostXML.h"
#include "script/BulletML_Node.h"
#include "script/BulletML_Node_Manager.h"
#include "script/ElementId.h"
#include "script/XMLHandler_ii.h"
#include "services/Managers.h"

// Gives every constructed runtime of the pool back and starts it over with
// 10000 raw blocks and an empty stock. Runtimes held elsewhere must be gone.
inline void resetRuntimePool() {
    BMLRuntimeAllocator& pool = BMLRuntimeAllocator::instance();
    while (pool.readyCount() != 0) pool.get()->destroy();
    pool.freeBlocks();
    pool.prefill();
}

class RuntimeBench : public ::testing::Test {
protected:
    RuntimeBench() {
        resetRuntimePool();
        ExBulletML_Runtime::reseed();
    }
    ~RuntimeBench() override { ExBulletML_Runtime::setDocument(nullptr); }

    BulletObjectManager& manager() { return *g_bulletObjectManager; }
    // Ends the object manager before the bench's own end, for a bench whose
    // later parts must outlive the objects.
    void endObjects() { objects_.reset(); }
    // Lets go of the game record and the object manager, for a process that
    // ends in the program's release, which deletes them through the globals.
    void leaveToTheRelease() {
        static_cast<void>(game_.release());
        objects_->leaveToTheRelease();
    }
    // A fresh game record in place of the one in use, which goes first.
    void renewGameInfo() {
        game_.reset();
        game_ = std::make_unique<GameInfo>();
        g_gameInfo = game_.get();
    }

    // Parses `body` inside an "exbulletml" root and links it.
    BulletML_Node_Manager& load(const std::string& body) {
        return loadLinkedDocument(content_, "<exbulletml>" + body + "</exbulletml>", "test.xml");
    }

    static NameHandle wide(const char* text) { return WideNamePool::instance().findOrInsert(text::widen(text)); }

    // A plain object at (x, y) whose main runtime starts at the "action"
    // labelled `label`, traced into trace_.
    BulletObject* spawn(const char* label = "top", float x = 320.0f, float y = 100.0f) {
        return spawnScripted(manager(), wide(label), x, y);
    }
    void traceRuntime(ExBulletML_Runtime* runtime) { runtime->setExecuteObserver(&record, this); }

    // Loads `body` as the children of "top" (and `definitions` beside it),
    // makes the traced emitter at (x, y), lets `prepare` adjust it and runs
    // `n` frames from a cleared trace and object list.
    BulletObject* runTop(float x, float y, const std::string& body, int n, const std::string& definitions,
                         const std::function<void(BulletObject*)>& prepare) {
        trace_.clear();
        frame_ = 0;
        manager().clearAll();
        load(R"(<action label="top">)" + body + "</action>" + definitions);
        BulletObject* emitter = spawn("top", x, y);
        if (prepare) prepare(emitter);
        traceRuntime(emitter->getMainRuntime());
        frames(n);
        return emitter;
    }

    // Runs n object steps.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++frame_;
            manager().resetEnemyCountCache();
            manager().execBullet();
        }
    }
    std::string traceText() const {
        std::string text;
        for (const std::string& line : trace_) text += line + "\n";
        return text;
    }

    // How many lines of the debug log contain `needle`.
    int countLogLines(std::string_view needle) const {
        int count = 0;
        for (const std::string& line : log_.logLines())
            if (line.find(needle) != std::string::npos) ++count;
        return count;
    }

    // The temporary game folder (the root of relative paths).
    const TempRoot& root() const { return log_.root(); }
    std::vector<std::string> logLines() const { return log_.logLines(); }

    std::vector<std::string> trace_;
    int frame_ = 0;

private:
    static void record(void* self, const ExBulletML_Runtime*, std::int32_t code, std::int32_t result) {
        auto* bench = static_cast<RuntimeBench*>(self);
        bench->trace_.push_back(std::to_string(bench->frame_) + " " +
                                std::string(ElementIdTable::instance().elementName(code)) + " " +
                                std::to_string(result));
    }

    LoggedTest log_;
    std::unique_ptr<BoostContentHandler> content_;

protected:
    std::unique_ptr<GameInfo> game_ = std::make_unique<GameInfo>();

private:
    ScopedGlobal<GameInfo*> gameGlobal_{g_gameInfo, game_.get()};
    std::optional<ObjectManagerInPlace> objects_{std::in_place};
};
