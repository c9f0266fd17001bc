#include "shell/DrawStateList.h"

#include <optional>
#include <string>
#include <vector>

#include "graphics/D3DDevice.h"
#include "platform/File.h"
#include "platform/gfx/DrawStateKey.h"
#include "platform/gfx/GfxDevice.h"
#include "services/DebugInfo.h"

namespace {
// A list of every key a game could meet is some thousands of lines of about
// a hundred bytes; a larger file is none.
constexpr std::uint64_t kMostListBytes = 4u << 20;
}  // namespace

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
    if (const std::uint32_t refused = device->warmUp(keys); refused > 0)
        logLine("描画状態 " + std::to_string(refused) + " 件を準備できませんでした");
}
