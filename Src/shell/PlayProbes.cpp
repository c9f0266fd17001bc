#include "shell/PlayProbes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Input.h"
#include "shell/FrameCaptureSettings.h"
#include "shell/FrameReport.h"
#include "shell/KeyFeed.h"

namespace {
struct Probes {
    std::unique_ptr<KeyFeed> keys;
    SdlInput* keyboard = nullptr;
    std::unique_ptr<FrameReport> report;
    std::uint32_t frame = 0;
};
// Null unless a variable asked for a probe.
std::unique_ptr<Probes> g_probes;

// The file a variable names; empty when the variable is not set.
std::string named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? fromStartFolder(value).string() : std::string();
}
}  // namespace

void installPlayProbesFromEnvironment() {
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
    if (!g_probes) return;
    if (g_probes->keys) g_probes->keys->holdFor(g_probes->frame, *g_probes->keyboard);
    if (g_probes->report) g_probes->report->beforeStep(g_probes->frame);
}

void afterFrameStep() {
    if (!g_probes) return;
    if (g_probes->report) g_probes->report->afterStep(g_probes->frame);
    ++g_probes->frame;
}
