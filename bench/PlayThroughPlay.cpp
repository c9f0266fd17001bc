#include "PlayThroughPlay.h"
#include "RealFrameCapture.h"

#include <time.h>

#include <algorithm>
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
// The game's pacing is 60 frames a second.
constexpr std::uint32_t kFirstSecond = 60;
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
// its loading included).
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
    std::string current_ = "title";
    std::string pending_;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

Figures play(const std::filesystem::path& game, const std::filesystem::path& input, std::string& error) {
    InputScript keys;
    if (!realframes::readPlayKeys(input, keys, error)) return {};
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
    std::string previous = tracker.current();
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
                screen(previous).peakRssMb = peakRss.megabytes();
                if (previous == "stage1") stagePeakRssMb = screen(previous).peakRssMb;
                previous = tracker.current();
            }
            const std::string& name = frame < kFirstSecond ? std::string("first_second") : tracker.current();
            screen(name).cpuMs.push_back(cpu);
            if (frame >= kFirstSecond && cpu > worst) {
                worst = cpu;
                worstFrame = frame;
            }
            if (tracker.current() == "ranking") rankingSeen = true;
            if (rankingSeen && tracker.current() == "title") return ++titleFrames < kTitleAfterRanking;
            return true;
        });
    run.run(keys, 0, kMaxFrames);
    screen(previous).peakRssMb = peakRss.megabytes();
    if (!rankingSeen || stagePeakRssMb == 0) {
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
        if (name != "first_second") figures.emplace_back(name + "_peak_rss_mb", s.peakRssMb);
    }
    figures.emplace_back("max_frame_cpu_ms", worst);
    figures.emplace_back("max_frame", worstFrame);
    figures.emplace_back("peak_rss_mb", peakRss.megabytes());
    figures.emplace_back("stage_peak_rss_mb", stagePeakRssMb);
    return figures;
}

}  // namespace playthrough
