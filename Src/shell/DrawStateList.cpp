#include "shell/DrawStateList.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "graphics/D3DDevice.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/GfxDevice.h"
#include "services/DebugInfo.h"

namespace {
// Keys are lines of about a hundred bytes, and comments may stand between
// them; a file of megabytes is no list of keys start-up would draw.
constexpr std::uint64_t kMostListBytes = 4u << 20;

// The keys drawn between two looks at the time spent: the most the bound on
// time can be overrun by is what this many new keys cost (some tenths of a
// second), and the bundled game's list is drawn in one go, as the device
// draws a list until a run over it makes no drawing code.
constexpr std::size_t kKeysPerWarmUp = 8;
}  // namespace

void warmUpDrawStates(GfxDevice& device, std::span<const DrawStateKey> keys) {
    warmUpDrawStates(device, keys, threadCpuMilliseconds);
}

void warmUpDrawStates(GfxDevice& device, std::span<const DrawStateKey> keys, CpuMilliseconds cpuMilliseconds) {
    const std::size_t allowed = std::min(keys.size(), kMostDrawStateKeys);
    const double start = cpuMilliseconds();
    std::size_t drawn = 0;
    std::uint32_t refused = 0;
    while (drawn < allowed && cpuMilliseconds() - start < kMostDrawStateWarmUpMs) {
        const std::size_t count = std::min(kKeysPerWarmUp, allowed - drawn);
        refused += device.warmUp(keys.subspan(drawn, count));
        drawn += count;
    }
    if (refused > 0) logLine("描画状態 " + std::to_string(refused) + " 件を準備できませんでした");
    if (drawn < keys.size())
        logLine(std::string(kDrawStateListFile) + " の描画状態 " + std::to_string(keys.size() - drawn) +
                " 件は上限 (" + std::to_string(kMostDrawStateKeys) + " 件、" +
                std::to_string(int(kMostDrawStateWarmUpMs)) + " ミリ秒) を超えるため準備しません");
}

void warmUpDrawStateList() {
    GfxDevice* device = g_d3dDevice;
    if (!device || !File::exists(kDrawStateListFile)) return;
    const std::optional<std::vector<std::uint8_t>> bytes = File::readAll(kDrawStateListFile, kMostListBytes);
    if (!bytes) {
        logLine(std::string(kDrawStateListFile) + " を読めないため、描画の準備を行いません");
        return;
    }
    std::vector<std::string> errors;
    const std::vector<DrawStateKey> keys =
        parseDrawStateList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), errors);
    for (const std::string& error : errors)
        logLine(std::string(kDrawStateListFile) + " の読めない行を飛ばしました: " + error);
    warmUpDrawStates(*device, keys);
}
