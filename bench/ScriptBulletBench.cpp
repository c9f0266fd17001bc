// Script bullets against the peer interpreter of the standard bullet markup.
//
// ScriptBullets/<pattern>: 16 emitters run the same pattern (written in the
// standard markup for the peer and in exbulletml for us). Every bullet of
// every pattern runs a script of its own, and ours carry an image each, as
// the game's bullets do (their sprites go back to the pool between frames,
// as the game's drawing has them, outside the timing). Ours is timed over
// the object step, the peer over its runners with the host's motion and
// removal, both by the CPU time of the thread, frame by frame interleaved
// (one frame of the peer, one of ours), so a busy machine slows both alike
// and waits count for neither:
//   vs_peer_cold  our time over the peer's in the first 240 frames after a
//                 fresh start of both, which a freshly started game pays
//                 (first use of the memory either side takes in play among
//                 them), the median of 15 fresh starts; the page faults of
//                 that start: page_faults_cold and peer_page_faults_cold
//   vs_peer       the same over the timed frames of one more start, after a
//                 warm-up, taken in runs of 60 frames: the median run's
// ns_per_bullet_frame and peer_ns_per_bullet_frame (CPU time over the live
// bullets summed over the timed frames), bullets_per_frame, and for ours
// allocs_per_frame (the heap allocations of the object step and the drawing's
// turn over the timed frames, per frame). After timing, both interpreters run
// the pattern once more and must make the same bullets (their bullet-frame
// totals within 2%), else the benchmark reports an error.
//
// PlainBulletStep: the object pool full of bullets whose scripts have ended
// (one emitter fired 9,999 bullets with an empty "bullet", each keeping its
// ended runtime); one object step per iteration; cpu_ms_per_frame (the
// thread's CPU time per step).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "graphics/D3DDevice.h"
#include "graphics/SpriteAllocator.h"
#include "graphics/SpriteManagerManager.h"
#include "graphics/TextureManager.h"
#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "peer/BulletMLPeer.h"
#include "platform/TempFolder.h"
#include "platform/Text.h"
#include "records/GameInfo.h"
#include "runtime/BMLRuntimeAllocator.h"
#include "runtime/ExBulletML_Runtime.h"
#include "script/BoostContentHandler.h"
#include "script/BoostXML.h"
#include "script/BulletML_Node_Manager.h"
#include "script/XMLHandler_ii.h"
#include "services/Managers.h"
#include "services/SineTable.h"

namespace {

constexpr int kEmitters = 16;
// Long enough for the pools to have handed out each of their blocks (10,000
// objects and runtimes, 20,000 parameter vectors) in the pattern that makes
// the fewest bullets, about 13 a frame, as in a game that has played a while:
// the first use of a block's page is a one-off cost outside the steady frame.
constexpr int kWarmUpFrames = 1600;
constexpr int kTimedFrames = 1200;
// The timed frames are compared in runs of this many (a whole number of
// every pattern's firing period), and vs_peer is the median run's ratio, so
// a disturbance of the machine in some frames moves it little.
constexpr int kFramesPerRun = 60;
// The frames a freshly started game plays before it is warm, and the fresh
// starts they are timed over: one start holds about half a millisecond of
// work, which one disturbance of the machine can decide, so the figure is
// the median start's.
constexpr int kColdFrames = 240;
constexpr int kColdStarts = 15;
constexpr float kPlayerX = 320.0f;
constexpr float kPlayerY = 400.0f;

float emitterX(int i) { return 200.0f + 16.0f * static_cast<float>(i); }
float emitterY(int) { return 200.0f; }

// Every bullet of ours carries an image, as the game's bullets do (the
// picture itself is never drawn here).
#define BULLET_IMAGE                                                                                                   \
    "<img><file type=\"bmp\">bullet_red</file><width>16</width><height>16</height><left>0</left><top>0</top>"        \
    "<right>16</right><bottom>16</bottom><alpha>255</alpha><red>255</red><green>255</green><blue>255</blue></img>"

struct Pattern {
    const char* name;
    const char* peer;   // standard bullet markup
    const char* vorly;  // exbulletml
};

// Bullets that wait, turn, wait and vanish.
const Pattern kWaitTurn = {"WaitTurn",
                           R"(<?xml version="1.0"?>
<bulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="absolute">150</direction><speed>1.5</speed><bullet><action>
    <wait>20</wait>
    <changeDirection><direction type="relative">90</direction><term>30</term></changeDirection>
    <wait>60</wait><vanish/></action></bullet></fire>
  <repeat><times>5</times><action>
    <fire><direction type="sequence">12</direction><speed>1.5</speed><bullet><action>
      <wait>20</wait>
      <changeDirection><direction type="relative">-90</direction><term>30</term></changeDirection>
      <wait>60</wait><vanish/></action></bullet></fire>
  </action></repeat>
  <wait>3</wait>
</action></repeat></action>
</bulletml>)",
                           R"(<exbulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="absolute">150</direction><speed>1.5</speed><bullet>)" BULLET_IMAGE R"(
    <wait>20</wait>
    <changedirection><direction type="relative">90</direction><term>30</term></changedirection>
    <wait>60</wait><vanish/></bullet></fire>
  <repeat><times>5</times><action>
    <fire><direction type="sequence">12</direction><speed>1.5</speed><bullet>)" BULLET_IMAGE R"(
      <wait>20</wait>
      <changedirection><direction type="relative">-90</direction><term>30</term></changedirection>
      <wait>60</wait><vanish/></bullet></fire>
  </action></repeat>
  <wait>3</wait>
</action></repeat></action>
</exbulletml>)"};

// Bullets that change speed in steps.
const Pattern kSpeedSteps = {"SpeedSteps",
                             R"(<?xml version="1.0"?>
<bulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="absolute">0</direction><speed>1</speed><bullet><action>
    <changeSpeed><speed>3</speed><term>10</term></changeSpeed><wait>15</wait>
    <changeSpeed><speed>0.5</speed><term>10</term></changeSpeed><wait>15</wait>
    <changeSpeed><speed>2</speed><term>10</term></changeSpeed><wait>30</wait><vanish/></action></bullet></fire>
  <repeat><times>7</times><action>
    <fire><direction type="sequence">45</direction><speed>1</speed><bullet><action>
      <changeSpeed><speed>3</speed><term>10</term></changeSpeed><wait>15</wait>
      <changeSpeed><speed>0.5</speed><term>10</term></changeSpeed><wait>15</wait>
      <changeSpeed><speed>2</speed><term>10</term></changeSpeed><wait>30</wait><vanish/></action></bullet></fire>
  </action></repeat>
  <wait>4</wait>
</action></repeat></action>
</bulletml>)",
                             R"(<exbulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="absolute">0</direction><speed>1</speed><bullet>)" BULLET_IMAGE R"(
    <changespeed><speed>3</speed><term>10</term></changespeed><wait>15</wait>
    <changespeed><speed>0.5</speed><term>10</term></changespeed><wait>15</wait>
    <changespeed><speed>2</speed><term>10</term></changespeed><wait>30</wait><vanish/></bullet></fire>
  <repeat><times>7</times><action>
    <fire><direction type="sequence">45</direction><speed>1</speed><bullet>)" BULLET_IMAGE R"(
      <changespeed><speed>3</speed><term>10</term></changespeed><wait>15</wait>
      <changespeed><speed>0.5</speed><term>10</term></changespeed><wait>15</wait>
      <changespeed><speed>2</speed><term>10</term></changespeed><wait>30</wait><vanish/></bullet></fire>
  </action></repeat>
  <wait>4</wait>
</action></repeat></action>
</exbulletml>)"};

// Bullets that fire bullets.
const Pattern kFireInFire = {"FireInFire",
                             R"(<?xml version="1.0"?>
<bulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="aim">0</direction><speed>1</speed><bullet><action>
    <wait>12</wait>
    <fire><direction type="absolute">0</direction><speed>2</speed><bullet><action>
      <wait>30</wait><vanish/></action></bullet></fire>
    <repeat><times>3</times><action>
      <fire><direction type="sequence">90</direction><speed>2</speed><bullet><action>
        <wait>30</wait><vanish/></action></bullet></fire>
    </action></repeat>
    <wait>10</wait><vanish/></action></bullet></fire>
  <wait>6</wait>
</action></repeat></action>
</bulletml>)",
                             R"(<exbulletml>
<action label="top"><repeat><times>100000</times><action>
  <fire><direction type="aim">0</direction><speed>1</speed><bullet>)" BULLET_IMAGE R"(
    <wait>12</wait>
    <fire><direction type="absolute">0</direction><speed>2</speed><bullet>)" BULLET_IMAGE R"(
      <wait>30</wait><vanish/></bullet></fire>
    <repeat><times>3</times><action>
      <fire><direction type="sequence">90</direction><speed>2</speed><bullet>)" BULLET_IMAGE R"(
        <wait>30</wait><vanish/></bullet></fire>
    </action></repeat>
    <wait>10</wait><vanish/></bullet></fire>
  <wait>6</wait>
</action></repeat></action>
</exbulletml>)"};

// The sprites of the bullets' images: the game's sprite pool and one sprite
// manager for the program's life, without textures or a device (nothing is
// drawn here). The engine's pointers are theirs while a world lives, since
// other benchmarks of the program point them at objects of their own.
class BulletSprites {
public:
    BulletSprites() : textures_(g_textureManager), sprites_(g_spriteManagerManager) {
        SpriteAllocator::instance().fill();
        g_textureManager = nullptr;
        g_spriteManagerManager = &manager();
    }
    ~BulletSprites() {
        frame();
        g_textureManager = textures_;
        g_spriteManagerManager = sprites_;
    }
    BulletSprites(const BulletSprites&) = delete;
    BulletSprites& operator=(const BulletSprites&) = delete;

    // What the game's drawing does with the sprites every frame before it
    // draws them: those of gone images go back to the pool, and a few more
    // are made ready for the next frames.
    void frame() {
        manager().update();
        SpriteAllocator::instance().refill();
    }

private:
    static SpriteManagerManager& manager() {
        static SpriteManagerManager* const sprites = [] {
            GfxDevice* const device = g_d3dDevice;
            g_d3dDevice = nullptr;
            auto* made = new SpriteManagerManager();
            g_d3dDevice = device;
            return made;
        }();
        return *sprites;
    }

    TextureManager* const textures_;
    SpriteManagerManager* const sprites_;
};

// Our engine's world: pools, records, the object manager, a player without a
// script and the emitters running "top".
class VorlyWorld {
public:
    explicit VorlyWorld(const char* script, int emitters) {
        BMLRuntimeAllocator::instance().prefill();
        content_ = std::make_unique<BoostContentHandler>();
        parseXml(text::widen(script), *content_, "bench.xml");
        BulletML_Node_Manager* document = content_->getHandler()->getDocument();
        document->setQuietLookup(true);
        document->linkRefs();
        document->setQuietLookup(false);
        ExBulletML_Runtime::setDocument(document);
        g_gameInfo = new GameInfo();
        BulletObjectAllocator::instance().fill();
        g_bulletObjectManager = new BulletObjectManager();
        BulletObjectManager& manager = *g_bulletObjectManager;
        BulletObject* player = manager.createPlainObject();
        player->setX(kPlayerX);
        player->setY(kPlayerY);
        player->setSpeed(0.0f);
        manager.setPlayer(player);
        for (int i = 0; i < emitters; ++i) {
            BulletObject* emitter = manager.createPlainObject();
            emitter->setX(emitterX(i));
            emitter->setY(emitterY(i));
            emitter->setSpeed(0.0f);
            ExBulletML_Runtime* runtime = manager.getRuntime();
            runtime->setupTop();
            emitter->setMainRuntime(runtime);
        }
    }
    ~VorlyWorld() {
        delete g_bulletObjectManager;
        g_bulletObjectManager = nullptr;
        BulletObjectAllocator::instance().freeBlocks();
        delete g_gameInfo;
        g_gameInfo = nullptr;
        ExBulletML_Runtime::setDocument(nullptr);
    }
    // One object step; the live bullets after it.
    std::size_t frame() {
        g_bulletObjectManager->resetEnemyCountCache();
        g_bulletObjectManager->execBullet();
        return g_bulletObjectManager->getBulletManager()->size();
    }
    // The drawing's share of a frame, outside the timing.
    void drawingTurn() { sprites_.frame(); }

private:
    BulletSprites sprites_;
    std::unique_ptr<BoostContentHandler> content_;
};

float sinDeg(float degrees) { return sine_table::sinDeg(degrees); }
float cosDeg(float degrees) { return sine_table::cosDeg(degrees); }

// The peer reads its script from a file, written into a folder of this run
// that goes when the program ends.
std::string peerFile(const Pattern& pattern) {
    static TempFolder folder("vorly-bench-bullets");
    const std::string path = (folder.path() / (std::string(pattern.name) + ".xml")).string();
    std::ofstream(path, std::ios::binary) << pattern.peer;
    return path;
}

std::unique_ptr<BulletMLPeerWorld> makePeer(const std::string& path) {
    float xs[kEmitters], ys[kEmitters];
    for (int i = 0; i < kEmitters; ++i) {
        xs[i] = emitterX(i);
        ys[i] = emitterY(i);
    }
    return std::make_unique<BulletMLPeerWorld>(path.c_str(), kEmitters, xs, ys, kPlayerX, kPlayerY, &sinDeg,
                                               &cosDeg);
}

double bulletFrames(BulletMLPeerWorld& peer, int frames) {
    double total = 0.0;
    for (int i = 0; i < frames; ++i) total += static_cast<double>(peer.frame());
    return total;
}

double bulletFrames(VorlyWorld& world, int frames) {
    double total = 0.0;
    for (int i = 0; i < frames; ++i) {
        total += static_cast<double>(world.frame());
        world.drawingTurn();
    }
    return total;
}

// Both interpreters over warm-up and timed frames, once per pattern: empty
// when they agree within 2%, else what differs.
std::string checkSameBullets(const Pattern& pattern) {
    static std::map<std::string, std::string> checked;
    auto found = checked.find(pattern.name);
    if (found != checked.end()) return found->second;
    double ours = 0.0, theirs = 0.0;
    {
        VorlyWorld world(pattern.vorly, kEmitters);
        ours = bulletFrames(world, kWarmUpFrames + kTimedFrames);
    }
    {
        auto peer = makePeer(peerFile(pattern));
        if (!peer->ok()) return checked[pattern.name] = "the peer could not read the pattern";
        theirs = bulletFrames(*peer, kWarmUpFrames + kTimedFrames);
    }
    std::string verdict;
    if (theirs <= 0.0 || std::fabs(ours - theirs) > 0.02 * theirs) {
        char line[160];
        std::snprintf(line, sizeof(line), "bullet-frames differ: ours %.0f, peer %.0f", ours, theirs);
        verdict = line;
    }
    return checked[pattern.name] = verdict;
}

// The CPU time the calling thread has used, in nanoseconds.
double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// What a reading of the clock adds to the time between two readings (about
// half a microsecond, a system call): taken off every timed frame, since the
// frames of the sparsest pattern last only some microseconds.
double clockReadNanoseconds() {
    static const double least = [] {
        double fastest = 1e9;
        for (int i = 0; i < 1000; ++i) {
            const double start = threadCpuNanoseconds();
            fastest = std::min(fastest, threadCpuNanoseconds() - start);
        }
        return fastest;
    }();
    return least;
}

// The page faults the calling thread has taken.
long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// One side's CPU time, live bullets and page faults summed over frames (the
// faults counted outside the timed span).
struct SideTotals {
    double nanoseconds = 0.0, bulletFrames = 0.0;
    long pageFaults = 0;
    template <typename World>
    void frame(World& world) {
        const long faultsBefore = threadPageFaults();
        const double start = threadCpuNanoseconds();
        const std::size_t live = world.frame();
        nanoseconds += threadCpuNanoseconds() - start - clockReadNanoseconds();
        pageFaults += threadPageFaults() - faultsBefore;
        bulletFrames += static_cast<double>(live);
    }
};

// The frames a fresh pair of worlds plays first, timed interleaved: our CPU
// time over the peer's, and both sides' page faults. The worlds go when it
// returns.
struct ColdStart {
    double ratio = 0.0;
    long pageFaults = 0, peerPageFaults = 0;
};
ColdStart coldStart(const Pattern& pattern) {
    auto peer = makePeer(peerFile(pattern));
    VorlyWorld world(pattern.vorly, kEmitters);
    SideTotals ours, theirs;
    for (int i = 0; i < kColdFrames; ++i) {
        theirs.frame(*peer);
        ours.frame(world);
        world.drawingTurn();
    }
    return {ours.nanoseconds / theirs.nanoseconds, ours.pageFaults, theirs.pageFaults};
}

// Our interpreter and the peer on the pattern, timed interleaved frame by
// frame: first the cold frames of fresh pairs of worlds one after the
// other, then the timed frames of one more pair after its warm-up. Its
// worlds go when it returns.
void timeAgainstPeer(benchmark::State& state, const Pattern* pattern) {
    std::vector<ColdStart> starts;
    for (int i = 0; i < kColdStarts; ++i) starts.push_back(coldStart(*pattern));
    std::sort(starts.begin(), starts.end(), [](const ColdStart& a, const ColdStart& b) { return a.ratio < b.ratio; });
    const ColdStart& middle = starts[starts.size() / 2];

    auto peer = makePeer(peerFile(*pattern));
    VorlyWorld world(pattern->vorly, kEmitters);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        peer->frame();
        world.frame();
        world.drawingTurn();
    }
    SideTotals ours, theirs;
    // Room for every run's ratio before the first frame: the bookkeeping
    // takes no memory among the frames it watches.
    std::vector<double> runRatios;
    runRatios.reserve(static_cast<std::size_t>(state.max_iterations / kFramesPerRun + 1));
    double oursAtRunStart = 0.0, theirsAtRunStart = 0.0;
    int framesInRun = 0;
    // Ours alone: the object step and the drawing's turn, the two parts of a
    // game frame this world plays, counted around their calls.
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        theirs.frame(*peer);
        std::uint64_t mark = allocationCount();
        world.drawingTurn();
        allocations += allocationCount() - mark;
        state.ResumeTiming();
        mark = allocationCount();
        ours.frame(world);
        allocations += allocationCount() - mark;
        if (++framesInRun == kFramesPerRun) {
            runRatios.push_back((ours.nanoseconds - oursAtRunStart) / (theirs.nanoseconds - theirsAtRunStart));
            oursAtRunStart = ours.nanoseconds;
            theirsAtRunStart = theirs.nanoseconds;
            framesInRun = 0;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    std::sort(runRatios.begin(), runRatios.end());
    state.counters["vs_peer"] =
        runRatios.empty() ? ours.nanoseconds / theirs.nanoseconds : runRatios[runRatios.size() / 2];
    state.counters["vs_peer_cold"] = middle.ratio;
    state.counters["page_faults_cold"] = double(middle.pageFaults);
    state.counters["peer_page_faults_cold"] = double(middle.peerPageFaults);
    state.counters["ns_per_bullet_frame"] = ours.bulletFrames > 0.0 ? ours.nanoseconds / ours.bulletFrames : 0.0;
    state.counters["peer_ns_per_bullet_frame"] =
        theirs.bulletFrames > 0.0 ? theirs.nanoseconds / theirs.bulletFrames : 0.0;
    state.counters["bullets_per_frame"] = ours.bulletFrames / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

void ScriptBullets(benchmark::State& state, const Pattern* pattern) {
    timeAgainstPeer(state, pattern);
    // Checked after the timing, once its worlds are gone (the object pools
    // hold one world at a time): run before it, the check would leave both
    // interpreters' memory in use and warm, and the cold frames would not be
    // the first of a fresh start.
    if (const std::string verdict = checkSameBullets(*pattern); !verdict.empty()) state.SkipWithError(verdict.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(ScriptBullets, WaitTurn, &kWaitTurn)->Name("ScriptBullets/WaitTurn")->Iterations(kTimedFrames);
BENCHMARK_CAPTURE(ScriptBullets, SpeedSteps, &kSpeedSteps)
    ->Name("ScriptBullets/SpeedSteps")
    ->Iterations(kTimedFrames);
BENCHMARK_CAPTURE(ScriptBullets, FireInFire, &kFireInFire)
    ->Name("ScriptBullets/FireInFire")
    ->Iterations(kTimedFrames);

namespace {
// One emitter fires 9,999 bullets with an empty "bullet": each keeps its
// ended runtime (the pool holds 10,000 objects, the emitter is the last).
constexpr const char* kPlainBullets = R"(<exbulletml>
<action label="top"><repeat><times>9999</times><action>
  <fire><direction type="sequence">0.1</direction><speed>0.01</speed><bullet/></fire>
</action></repeat><wait>-1</wait></action>
</exbulletml>)";
}  // namespace

static void PlainBulletStep(benchmark::State& state) {
    VorlyWorld world(kPlainBullets, 1);
    world.frame();
    world.frame();
    const std::uint64_t before = allocationCount();
    double live = 0.0;
    const double start = threadCpuNanoseconds();
    for (auto _ : state) live += static_cast<double>(world.frame());
    const double end = threadCpuNanoseconds();
    // Counted before the counters below take their own memory.
    const std::uint64_t allocations = allocationCount() - before;
    const double frames = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_frame"] = (end - start) * 1e-6 / frames;
    state.counters["live_bullets"] = live / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(PlainBulletStep)->Unit(benchmark::kMillisecond);
