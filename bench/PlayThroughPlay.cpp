#include "PlayThroughPlay.h"
#include "RealFrameCapture.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "script/XMLManagerManager.h"
#include "services/Managers.h"
#include "shell/HeadlessRun.h"

namespace playthrough {
namespace {

constexpr std::uint32_t kMaxFrames = 12000;
// The keys are played this many frames (three seconds at the game's pacing)
// later than the key file has them, so that START comes once the title has
// been shown a while, as a player presses it, and not while the title's
// first frames are still being drawn.
constexpr std::uint32_t kTitleWait = 180;
// How long the title is played again after the ranking.
constexpr std::uint32_t kTitleAfterRanking = 60;

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The peak resident memory of this process image. The kernel's high-water
// mark of its address space (VmHWM) is kept up to date only lazily: it is the
// larger of the last mark and the memory resident now, so a peak whose memory
// was given back can read lower later. The running maximum of both, sampled
// every frame, does not. (The rusage figure would not do in the child run: it
// keeps the peak of the benchmark program the child was spawned from, across
// the exec.)
class PeakRss {
public:
    // One read of the status file: the larger of the two figures.
    void sample() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0 || line.rfind("VmRSS:", 0) == 0)
                peakMb_ = std::max(peakMb_, std::strtod(line.c_str() + 6, nullptr) / 1024.0);  // kB
        }
    }
    double megabytes() {
        sample();
        return peakMb_;
    }

private:
    double peakMb_ = 0.0;
};

// The first script queued for the next scene ("result.xml" as "result"),
// or empty when none is queued.
std::string queuedScene() {
    if (!g_xmlManagerManager) return {};
    const std::vector<std::u16string> names = g_xmlManagerManager->getOther()->getSyncNames();
    if (names.empty()) return {};
    std::string name;
    for (char16_t unit : names.front()) name.push_back(char(unit));  // one unit per byte
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

struct Screen {
    std::vector<double> cpuMs;
    double peakRssMb = 0;
};

// Which screen each frame belongs to: the scene whose scripts the game
// reset of that frame loaded (a frame that switches scenes is the new one's,
// its loading included). That reset frame draws nothing: the scene is first
// on the screen on the frame after it.
class ScreenTracker {
public:
    void beforeStep() {
        if (std::string next = queuedScene(); !next.empty()) pending_ = std::move(next);
    }
    // After the step: the screen the frame belongs to, and whether it just
    // started.
    bool afterStep() {
        if (pending_.empty() || !queuedScene().empty()) return false;
        current_ = std::move(pending_);
        pending_.clear();
        return true;
    }
    const std::string& current() const { return current_; }

private:
    std::string current_;  // none before the first scene is loaded
    std::string pending_;
};

// The keys held `frames` frames later than `keys` holds them.
InputScript delayed(const InputScript& keys, std::uint32_t frames) {
    InputScript later;
    for (InputScript::Span span : keys.spans()) {
        span.first += frames;
        span.last += frames;
        later.add(std::move(span));
    }
    return later;
}

double wallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

Figures play(const std::filesystem::path& game, const std::filesystem::path& input, std::string& error) {
    InputScript fileKeys;
    if (!realframes::readPlayKeys(input, fileKeys, error)) return {};
    const InputScript keys = delayed(fileKeys, kTitleWait);
    HeadlessRun run(game);
    if (!run.ok()) {
        error = run.error();
        return {};
    }
    run.setPlatformBackends(true);
    // The play goes on after the stage until the ranking has passed.
    run.setIdleLimit(0);

    std::map<std::string, Screen> screens;
    std::vector<std::string> order;
    ScreenTracker tracker;
    double frameStart = 0;
    double stagePeakRssMb = 0;
    bool rankingSeen = false;
    std::uint32_t titleFrames = 0;
    double worst = 0;
    std::uint32_t worstFrame = 0;
    PeakRss peakRss;
    std::string previous;
    // The first frame that shows the scene loaded last.
    std::uint32_t shownFrom = 0;
    // Start-up: the frames before the title is first on the screen.
    bool titleShown = false;
    double runStart = 0;
    double startupMs = 0;
    double startupWorst = 0;
    std::uint32_t startupFrames = 0;
    // The frame that first shows the stage.
    bool stageShown = false;
    double startFrameMs = 0;
    std::uint32_t startFrame = 0;
    auto screen = [&](const std::string& name) -> Screen& {
        if (!screens.count(name)) order.push_back(name);
        return screens[name];
    };
    run.setStepHooks(
        [&](std::uint32_t) {
            tracker.beforeStep();
            frameStart = threadCpuMilliseconds();
        },
        [&](std::uint32_t frame) {
            const double cpu = threadCpuMilliseconds() - frameStart;
            peakRss.sample();
            if (tracker.afterStep()) {
                // The screen left is over: its peak is the process's so far.
                if (titleShown) screen(previous).peakRssMb = peakRss.megabytes();
                if (previous == "stage1") stagePeakRssMb = screen(previous).peakRssMb;
                previous = tracker.current();
                shownFrom = frame + 1;
            }
            if (!titleShown) {
                if (tracker.current() != "title" || frame != shownFrom) {
                    startupWorst = std::max(startupWorst, cpu);
                    ++startupFrames;
                    return true;
                }
                // The title is on the screen: start-up is over.
                titleShown = true;
                startupMs = wallMilliseconds() - runStart;
            }
            if (!stageShown && tracker.current() == "stage1" && frame == shownFrom) {
                stageShown = true;
                startFrameMs = cpu;
                startFrame = frame;
            }
            screen(tracker.current()).cpuMs.push_back(cpu);
            if (cpu > worst) {
                worst = cpu;
                worstFrame = frame;
            }
            if (tracker.current() == "ranking") rankingSeen = true;
            if (rankingSeen && tracker.current() == "title") return ++titleFrames < kTitleAfterRanking;
            return true;
        });
    // Start-up is timed from here, the start of the program's run (not the
    // process's start: the game folder's copy and packing above are the
    // benchmark's own), to the end of the frame step that first shows the
    // title. The run's clock is scripted, so a wait on it (the machine
    // survey's one-second clock measurement) passes at once: this is the
    // start-up's work, not a launch's whole wait.
    runStart = wallMilliseconds();
    run.run(keys, 0, kMaxFrames);
    if (titleShown) screen(previous).peakRssMb = peakRss.megabytes();
    if (!titleShown) {
        error = "the play-through never showed the title";
        return {};
    }
    if (!stageShown || !rankingSeen || stagePeakRssMb == 0) {
        error = "the play-through did not get from the stage to the ranking";
        return {};
    }

    Figures figures;
    for (const std::string& name : order) {
        const Screen& s = screens[name];
        figures.emplace_back(name + "_frames", double(s.cpuMs.size()));
        figures.emplace_back(name + "_median_ms", percentile(s.cpuMs, 0.5));
        figures.emplace_back(name + "_p99_ms", percentile(s.cpuMs, 0.99));
        const double max = s.cpuMs.empty() ? 0.0 : *std::max_element(s.cpuMs.begin(), s.cpuMs.end());
        figures.emplace_back(name + "_max_ms", max);
        figures.emplace_back(name + "_peak_rss_mb", s.peakRssMb);
    }
    figures.emplace_back("startup_ms", startupMs);
    figures.emplace_back("startup_frames", startupFrames);
    figures.emplace_back("startup_max_frame_ms", startupWorst);
    figures.emplace_back("start_frame_ms", startFrameMs);
    figures.emplace_back("start_frame", startFrame);
    figures.emplace_back("max_frame_cpu_ms", worst);
    figures.emplace_back("max_frame", worstFrame);
    figures.emplace_back("peak_rss_mb", peakRss.megabytes());
    figures.emplace_back("stage_peak_rss_mb", stagePeakRssMb);
    return figures;
}

}  // namespace playthrough
