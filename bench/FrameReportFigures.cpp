/*
 * Turns the lines of the game's frame report into benchmark figures. parseReportLine checks a line
 * strictly against its five space-separated fields and converts the microsecond times to
 * milliseconds. figuresOf walks the parsed frames from the first title frame on, gathers
 * per-screen Screen samples in the order the screens first appear along with whole-play counts,
 * and flattens them all into named figures, using percentile for the medians and maxima.
 */
#include "FrameReportFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace playthrough {
namespace {

// On success, `at` moves past the digits. It stays unchanged when there are no digits or the
// number does not fit in Number.
template <typename Number>
bool takeNumber(const std::string& line, std::size_t& at, Number& value) {
    const char* begin = line.data() + at;
    const char* end = line.data() + line.size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest == begin) return false;
    at = std::size_t(rest - line.data());
    return true;
}

bool takeSpace(const std::string& line, std::size_t& at) {
    if (at >= line.size() || line[at] != ' ') return false;
    ++at;
    return true;
}

// Nearest rank: rank = ceil(fraction × n), clamped to 1..n. With 10 values, 0.99 gives rank 10
// (the largest), 0.5 gives rank 5 (the lower of the two middle values) and 1.0 gives the maximum.
// The values are taken by copy, so sorting leaves the caller's vector unchanged.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// One screen's per-frame CPU times and fault counts, its worst first frame and its count of late
// pictures.
struct Screen {
    std::vector<double> cpuMs;
    std::vector<double> faults;
    double firstMs = 0;
    std::size_t late = 0;
};

}  // namespace

// "12 title 3500 4 16667" gives frame 12, screen "title", cpuMs 3.5, faults 4 and wallMs 16.667.
// The screen name runs to the next space and cannot be empty. Any text after the last number
// rejects the line.
bool parseReportLine(const std::string& line, ShownFrame& shown) {
    std::size_t at = 0;
    if (!takeNumber(line, at, shown.frame) || !takeSpace(line, at)) return false;
    const std::size_t space = line.find(' ', at);
    if (space == std::string::npos || space == at) return false;
    shown.screen = line.substr(at, space - at);
    at = space + 1;
    std::int64_t cpuUs = 0;
    // from_chars into a signed type accepts a minus sign, so negative times are rejected here.
    if (!takeNumber(line, at, cpuUs) || cpuUs < 0 || !takeSpace(line, at)) return false;
    if (!takeNumber(line, at, shown.faults) || !takeSpace(line, at)) return false;
    std::int64_t wallUs = 0;
    if (!takeNumber(line, at, wallUs) || wallUs < 0 || at != line.size()) return false;
    shown.cpuMs = double(cpuUs) / 1000.0;
    shown.wallMs = double(wallUs) / 1000.0;
    return true;
}

Figures figuresOf(const std::vector<ShownFrame>& frames, const std::string& stage, std::string& error) {
    const auto title = std::find_if(frames.begin(), frames.end(), [](const ShownFrame& f) { return f.screen == "title"; });
    if (title == frames.end()) {
        error = "the play never showed the title";
        return {};
    }
    std::map<std::string, Screen> screens;
    std::vector<std::string> order;
    const ShownFrame* start = nullptr;
    const ShownFrame* worst = nullptr;
    std::size_t slow = 0;
    std::size_t late = 0;
    for (auto shown = title; shown != frames.end(); ++shown) {
        // Records a screen only the first time it appears, which fixes the order of the per-screen
        // figures.
        if (!screens.count(shown->screen)) order.push_back(shown->screen);
        Screen& screen = screens[shown->screen];
        // The first frame of each showing of a screen: the scene's load.
        if (shown == title || shown[-1].screen != shown->screen)
            screen.firstMs = std::max(screen.firstMs, shown->cpuMs);
        screen.cpuMs.push_back(shown->cpuMs);
        screen.faults.push_back(double(shown->faults));
        // The title's first picture is the first: none came before it.
        if (shown != title && shown->wallMs > kLateFrameMs) {
            ++screen.late;
            ++late;
        }
        // If `stage` is "title", the start is the title's first frame.
        if (!start && shown->screen == stage) start = &*shown;
        // The strict > keeps the earliest frame when several have the same CPU time.
        if (!worst || shown->cpuMs > worst->cpuMs) worst = &*shown;
        if (shown->cpuMs > kSlowFrameMs) ++slow;
    }
    if (!start) {
        error = "the play never showed " + stage;
        return {};
    }
    Figures figures;
    for (const std::string& name : order) {
        const Screen& s = screens[name];
        figures.emplace_back(name + "_frames", double(s.cpuMs.size()));
        figures.emplace_back(name + "_median_ms", percentile(s.cpuMs, 0.5));
        figures.emplace_back(name + "_p99_ms", percentile(s.cpuMs, 0.99));
        // A fraction of 1.0 gives the largest value.
        figures.emplace_back(name + "_max_ms", percentile(s.cpuMs, 1.0));
        figures.emplace_back(name + "_over_8ms",
                             double(std::count_if(s.cpuMs.begin(), s.cpuMs.end(), [](double ms) { return ms > kSlowFrameMs; })));
        figures.emplace_back(name + "_first_ms", s.firstMs);
        figures.emplace_back(name + "_late", double(s.late));
        figures.emplace_back(name + "_faults_median", percentile(s.faults, 0.5));
        figures.emplace_back(name + "_faults_max", percentile(s.faults, 1.0));
    }
    // start is non-null after the check above, and worst is non-null because the loop saw at least
    // the title frame.
    figures.emplace_back("start_frame_ms", start->cpuMs);
    figures.emplace_back("start_frame", start->frame);
    figures.emplace_back("max_frame_cpu_ms", worst->cpuMs);
    figures.emplace_back("max_frame", worst->frame);
    figures.emplace_back("frames_over_8ms", double(slow));
    figures.emplace_back("frames_late", double(late));
    return figures;
}

}  // namespace playthrough
