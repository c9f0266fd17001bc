#include "shell/FrameReport.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Memory.h"
#include "script/VirtualXMLManager.h"
#include "script/XMLManagerManager.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"

namespace {
// The first script queued for the next game reset, as a word of the report
// ("result.xml" as "result"; bytes that would split or garble the line as
// '?'), or empty when none is queued.
std::string queuedScene() {
    if (!g_xmlManagerManager) return {};
    VirtualXMLManager* other = g_xmlManagerManager->getOther();
    if (!other || other->getSyncCount() == 0) return {};
    const std::vector<std::u16string> names = other->getSyncNames();
    if (names.empty()) return {};
    std::string name;
    for (char16_t unit : names.front()) name.push_back(unit > 0x20 && unit < 0x7F ? char(unit) : '?');
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? "?" : name;
}

std::uint32_t presentedFrames() { return g_frameCounter ? g_frameCounter->getFrameNumber() : 0; }
}  // namespace

bool FrameReport::open(const std::filesystem::path& path, std::string& error) {
    out_ = File::createOnDisk(path);
    if (!out_) {
        error = File::whyRefused(errno, true);
        return false;
    }
    path_ = path;
    return true;
}

void FrameReport::startCounting() {
    cpuMs_ = threadCpuMilliseconds();
    faults_ = threadMinorFaults();
}

void FrameReport::beforeStep(std::uint32_t) {
    if (!out_) return;
    if (!counting_) {
        counting_ = true;
        presented_ = presentedFrames();
        wallMs_ = wallMilliseconds();
        startCounting();
    }
    if (std::string next = queuedScene(); !next.empty()) queued_ = std::move(next);
}

void FrameReport::afterStep(std::uint32_t frame) {
    if (!out_) return;
    // The game reset took the queued scene: it is the one on the screen from
    // the next frame on, and its load counts in that frame.
    if (!queued_.empty() && queuedScene().empty()) {
        screen_ = std::move(queued_);
        queued_.clear();
    }
    const std::uint32_t presented = presentedFrames();
    if (presented == presented_) return;
    presented_ = presented;
    const long long cpuUs = std::llround((threadCpuMilliseconds() - cpuMs_) * 1000.0);
    const unsigned long long faults = threadMinorFaults() - faults_;
    // Read after the CPU time, so the CPU time's span lies within this one.
    const double wallMs = wallMilliseconds();
    const long long wallUs = std::llround((wallMs - wallMs_) * 1000.0);
    wallMs_ = wallMs;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%u %.64s %lld %llu %lld\n", unsigned(frame),
                                     screen_.c_str(), cpuUs, faults, wallUs);
    if (length <= 0 || out_.write(line, std::size_t(length)) != std::size_t(length)) {
        std::fprintf(stderr, "VORLY_FRAME_REPORT: cannot write %s; the report ends at frame %u\n",
                     path_.string().c_str(), unsigned(frame));
        out_.close();
        return;
    }
    // The line's own writing is left out of the next frame's CPU time, not
    // out of its wall time: the next picture waits for it all the same.
    startCounting();
}
