// SystemCommandPoll: a menu script that runs ten "system" sub-commands every
// frame (early, late and unknown names of the table among them), against the
// same script with ten "eval" commands in their place, the plainest command
// there is. Reports the time per command of both, their ratio, and the heap
// allocations per frame of the system commands, which must be 0: menus poll
// these commands every frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "platform/Text.h"
#include "records/GameInfo.h"
#include "runtime/BMLRuntimeAllocator.h"
#include "runtime/ExBulletML_Runtime.h"
#include "script/BoostContentHandler.h"
#include "script/BoostXML.h"
#include "script/BulletML_Node_Manager.h"
#include "script/ElementId.h"
#include "script/XMLHandler_ii.h"
#include "services/Managers.h"

namespace {

// Sets the size of the command array and the divisor for the per-command times. The script has
// this many commands of each kind per frame.
constexpr int kCommands = 10;
// Both runtimes run this many untimed frames before the timed loop, and allocations during them
// are not counted.
constexpr int kWarmUpFrames = 100;

// Builds a document with two actions, "poll" and "reference". Each repeats without end (times -1)
// a body of ten commands followed by a wait of 1, so every run of a runtime executes its ten
// commands once.
std::string pollScript() {
    const char* commands[kCommands] = {"setmaxx",     "enablepause",     "clearscore", "playermoveenable",
                                       "inccontinue", "resetbuzz",       "setwaitkeyoff", "switchpause",
                                       "setcursor",   "no such command"};
    std::string systems, evals;
    for (const char* command : commands) {
        systems += std::string("<system><command>") + command + "</command></system>";
        evals += "<eval name=\"a\">1</eval>";
    }
    auto loop = [](const char* label, const std::string& body) {
        return std::string("<action label=\"") + label + "\"><repeat><times>-1</times><action>" + body +
               "<wait>1</wait></action></repeat></action>";
    };
    return "<exbulletml>" + loop("poll", systems) + loop("reference", evals) + "</exbulletml>";
}

// System commands use g_gameInfo, which is set before the script runs and cleared before it is
// deleted. The document is parsed and linked before it is given to the runtime and before the
// labels are looked up for setup.
void SystemCommandPoll(benchmark::State& state) {
    BMLRuntimeAllocator& pool = BMLRuntimeAllocator::instance();
    pool.prefill();
    GameInfo* game = new GameInfo();
    g_gameInfo = game;
    auto content = std::make_unique<BoostContentHandler>();
    parseXml(text::widen(pollScript()), *content, "bench.xml");
    BulletML_Node_Manager* document = content->getHandler()->getDocument();
    document->linkRefs();
    ExBulletML_Runtime::setDocument(document);
    WideNamePool& names = WideNamePool::instance();
    ExBulletML_Runtime* poll = pool.get();
    ExBulletML_Runtime* reference = pool.get();
    poll->setup(document->findLabel(kAction, names.findOrInsert(u"poll")));
    reference->setup(document->findLabel(kAction, names.findOrInsert(u"reference")));
    for (int i = 0; i < kWarmUpFrames; ++i) {
        poll->run();
        reference->run();
    }

    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    double pollSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        // The allocation count covers only the poll frame. The reference frame's allocations stay
        // out of allocs_per_frame.
        std::uint64_t before = allocationCount();
        auto begin = std::chrono::steady_clock::now();
        poll->run();
        auto middle = std::chrono::steady_clock::now();
        allocations += allocationCount() - before;
        reference->run();
        auto end = std::chrono::steady_clock::now();
        pollSeconds += std::chrono::duration<double>(middle - begin).count();
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        ++frames;
    }
    // Per frame, each runtime executes kCommands commands, so per-command times divide by frames ×
    // kCommands.
    const double commands = static_cast<double>(frames * kCommands);
    state.counters["ns_per_system_command"] = pollSeconds * 1e9 / commands;
    state.counters["ns_per_eval_command"] = referenceSeconds * 1e9 / commands;
    // The ratio falls back to 0 when the reference time is zero.
    state.counters["ratio_to_eval"] = referenceSeconds > 0.0 ? pollSeconds / referenceSeconds : 0.0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);

    // Tears down in reverse: both runtimes first, then the document pointer, then the global game
    // info before it is deleted, so no global is left pointing at freed memory.
    poll->destroy();
    reference->destroy();
    ExBulletML_Runtime::setDocument(nullptr);
    g_gameInfo = nullptr;
    delete game;
}
BENCHMARK(SystemCommandPoll);

}  // namespace
