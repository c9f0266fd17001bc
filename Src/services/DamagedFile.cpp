#include "services/DamagedFile.h"

#include <optional>
#include <string>

#include "platform/File.h"
#include "platform/HResult.h"
#include "services/DebugInfo.h"

namespace {
// Numbered names for damaged files after the first ".bad".
constexpr int kLastBadNumber = 99;

// The first free name for a damaged file, none when all are taken.
std::optional<std::string> freeBadPath(std::string_view windowsPath) {
    std::string base = std::string(windowsPath) + ".bad";
    if (!File::exists(base)) return base;
    for (int number = 2; number <= kLastBadNumber; ++number) {
        std::string numbered = base + std::to_string(number);
        if (!File::exists(numbered)) return numbered;
    }
    return std::nullopt;
}
}  // namespace

bool setDamagedFileAside(std::string_view windowsPath) {
    if (!File::exists(windowsPath)) return true;
    std::optional<std::string> aside = freeBadPath(windowsPath);
    if (!aside) {
        logLine("破損した " + std::string(windowsPath) + " を残す名前が残っていないため、上書きします");
        return true;
    }
    if (File::rename(windowsPath, *aside)) {
        logLine("破損した " + std::string(windowsPath) + " を " + *aside + " として残しました");
        return true;
    }
    logFailure("DamagedFile", __LINE__, E_FAIL, *aside);
    return false;
}
