#include "shell/PlayProbes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/FrameCaptureSchedule.h"
#include "platform/Input.h"
#include "shell/FrameCaptureSettings.h"
#include "shell/FrameReport.h"
#include "shell/KeyFeed.h"

namespace {
struct Probes {
    std::unique_ptr<KeyFeed> keys;
    SdlInput* keyboard = nullptr;
    std::unique_ptr<FrameReport> report;
};
// Null unless a variable asked for a probe.
std::unique_ptr<Probes> g_probes;
// The frame step about to run, counted from the program's first (0): the one
// numbering of the keys fed, the frame report's lines and the captures.
std::uint32_t g_frameStep = 0;

// The file a variable names; empty when the variable is not set.
std::string named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? fromStartFolder(value).string() : std::string();
}
}  // namespace

void installPlayProbesFromEnvironment() {
    g_frameStep = 0;
    auto probes = std::make_unique<Probes>();
    if (const std::string path = named("VORLY_PLAY_KEYS"); !path.empty()) {
        probes->keyboard = dynamic_cast<SdlInput*>(Input::instance());
        auto keys = std::make_unique<KeyFeed>();
        std::string error;
        if (!probes->keyboard) {
            std::fprintf(stderr, "VORLY_PLAY_KEYS: the program has no SDL keyboard; no keys fed\n");
        } else if (!keys->load(path, error)) {
            std::fprintf(stderr, "VORLY_PLAY_KEYS: cannot read %s: %s; no keys fed\n", path.c_str(), error.c_str());
        } else {
            probes->keys = std::move(keys);
        }
    }
    if (const std::string path = named("VORLY_FRAME_REPORT"); !path.empty()) {
        auto report = std::make_unique<FrameReport>();
        std::string error;
        if (report->open(path, error)) {
            probes->report = std::move(report);
        } else {
            std::fprintf(stderr, "VORLY_FRAME_REPORT: cannot write %s: %s; no report\n", path.c_str(), error.c_str());
        }
    }
    if (probes->keys || probes->report) g_probes = std::move(probes);
}

void beforeFrameStep() {
    noteFrameStep(g_frameStep);
    if (!g_probes) return;
    if (g_probes->keys) g_probes->keys->holdFor(g_frameStep, *g_probes->keyboard);
    if (g_probes->report) g_probes->report->beforeStep(g_frameStep);
}

void afterFrameStep() {
    if (g_probes && g_probes->report) g_probes->report->afterStep(g_frameStep);
    ++g_frameStep;
}
